#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovrin::account_service {

struct ServiceOptions {
  std::string listenHost = "127.0.0.1";  // a numeric address
  std::uint16_t listenPort = 8787;       // 0 picks a free one
  std::filesystem::path db;
  std::string smtpURL;   // none: codes go to standard output
  std::string mailFrom;  // with smtpURL
  std::chrono::seconds codeLifetime{600};
};

// Asks for the usage text: exit status 0 for -h, 2 for a mistake.
struct UsageRequest {
  std::string message;  // printed before the usage; empty for -h
  int exitStatus = 2;
};

// Asks for the version to be printed.
struct VersionRequest {};

// Reads "--name VALUE" and "--name=VALUE" options, -h/--help and --version.
std::variant<ServiceOptions, UsageRequest, VersionRequest> parseCommandLine(const std::vector<std::string>& args);

std::string usageText(std::string_view program);

}  // namespace ovrin::account_service
