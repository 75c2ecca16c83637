/*
 * Binds the service's settings, version, data directory and MCP client calls to method names in
 * the shell, converting settings records to and from JSON on the way.
 */
#include "app/service_methods.h"

#include "app/config_json.h"

namespace ovrin::app {

namespace json = boost::json;

void registerServiceMethods(shell::ServiceServer& shell, TabwrightService& service) {
  // Capturing this reference by reference binds to the service itself, so the handlers stay valid
  // after this function returns, for as long as the service lives.
  auto& s = service;
  shell.add_method("GetConfig", [&s](const Context&) { return configToJSON(s.GetConfig()); });
  shell.add_method("GetDefaultConfig", [&s](const Context&) { return configToJSON(s.GetDefaultConfig()); });
  shell.add_method("GetMCPServerInfo", [&s](const Context&) { return s.GetMCPServerInfo(); });
  shell.add_method("GetVersion", [&s](const Context&) { return s.GetVersion(); });
  shell.add_method("InstallMCPClient", [&s](const Context&, std::string id) { return s.InstallMCPClient(id); });
  shell.add_method("ListMCPClients", [&s](const Context&) { return s.ListMCPClients(); });
  shell.add_method("MarkSetupCompleted", [&s](const Context&, bool completed) { return s.MarkSetupCompleted(completed); });
  shell.add_method("OpenDataDir", [&s](const Context&) { return s.OpenDataDir(); });
  // TRY returns early with the conversion error, so a malformed record never reaches the service.
  shell.add_method("SaveConfig", [&s](const Context&, json::value config) -> Status {
    return s.SaveConfig(TRY(configFromJSON(config)));
  });
  shell.add_method("UninstallMCPClient", [&s](const Context&, std::string id) { return s.UninstallMCPClient(id); });
}

}  // namespace ovrin::app
