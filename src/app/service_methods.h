#pragma once

#include "app/tabwright_service.h"
#include "shell/service_server.h"

namespace ovrin::app {

// Makes the service's exported methods callable through the shell.
void registerServiceMethods(shell::ServiceServer& shell, TabwrightService& service);

}  // namespace ovrin::app
