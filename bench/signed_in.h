#pragma once

// For benchmarks that need the program's tools: the program (OVRIN_EXECUTABLE)
// with a user signed in at the real account service with the mailed code,
// as the program tests do.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bench_support.h"
#include "support/account_service.h"
#include "support/ovrin_process.h"

namespace ovrin::bench {

// A method of the program's service interface that must answer 200.
inline void callOrExit(const test::OvrinProcess& program, std::string_view method, std::string args) {
  auto reply = orExit(program.Call(method, std::move(args)), std::string(method));
  if (reply.status != 200) {
    std::fprintf(stderr, "%s: %d %s\n", std::string(method).c_str(), reply.status, reply.body.c_str());
    std::exit(1);
  }
}

// The program started on home without a window, its user signed in.
inline test::OvrinProcess signedInProgram(const std::filesystem::path& home, test::AccountService& accounts) {
  auto program = orExit(
      test::OvrinProcess::Start(OVRIN_EXECUTABLE, home, {"-headless"}, {{"OVRIN_API", accounts.BaseURL()}}),
      "starting ovrin");
  if (!program.Ready(std::chrono::seconds(30))) {
    std::fprintf(stderr, "ovrin did not start:\n%s\n", program.Log().c_str());
    std::exit(1);
  }
  callOrExit(program, "RequestSignInCode", R"(["ada@example.com"])");
  auto code = orExit(accounts.CodeFor("ada@example.com"), "the sign-in code");
  callOrExit(program, "VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", code));
  return program;
}

}  // namespace ovrin::bench
