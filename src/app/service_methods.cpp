#include "app/service_methods.h"

#include "app/config_json.h"

namespace ovrin::app {

namespace json = boost::json;

void registerServiceMethods(shell::ServiceServer& shell, TabwrightService& service) {
  auto& s = service;
  shell.add_method("ActivateTab", [&s](const Context&, std::string id) { return s.ActivateTab(id); });
  shell.add_method("Connect", [&s](const Context&) { return s.Connect(); });
  shell.add_method("Disconnect", [&s](const Context&) { return s.Disconnect(); });
  shell.add_method("GetConfig", [&s](const Context&) { return configToJSON(s.GetConfig()); });
  shell.add_method("GetDefaultConfig", [&s](const Context&) { return configToJSON(s.GetDefaultConfig()); });
  shell.add_method("GetMCPServerInfo", [&s](const Context&) { return s.GetMCPServerInfo(); });
  shell.add_method("GetVersion", [&s](const Context&) { return s.GetVersion(); });
  shell.add_method("InstallMCPClient", [&s](const Context&, std::string id) { return s.InstallMCPClient(id); });
  shell.add_method("IsChromeInstalled", [&s](const Context&) { return s.IsChromeInstalled(); });
  shell.add_method("IsConnected", [&s](const Context&) { return s.IsConnected(); });
  shell.add_method("ListMCPClients", [&s](const Context&) { return s.ListMCPClients(); });
  shell.add_method("MarkSetupCompleted", [&s](const Context&, bool completed) { return s.MarkSetupCompleted(completed); });
  shell.add_method("OpenChromeDebuggingSettings", [&s](const Context&) { return s.OpenChromeDebuggingSettings(); });
  shell.add_method("OpenDataDir", [&s](const Context&) { return s.OpenDataDir(); });
  shell.add_method("SaveConfig", [&s](const Context&, json::value config) -> Status {
    return s.SaveConfig(TRY(configFromJSON(config)));
  });
  shell.add_method("Tabs", [&s](const Context&) { return s.Tabs(); });
  shell.add_method("UninstallMCPClient", [&s](const Context&, std::string id) { return s.UninstallMCPClient(id); });
}

}  // namespace ovrin::app
