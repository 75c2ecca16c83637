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
inline void call_or_exit(const test::OvrinProcess& program, std::string_view method, std::string args) {
  auto reply = or_exit(program.call(method, std::move(args)), std::string(method));
  if (reply.status != 200) {
    std::fprintf(stderr, "%s: %d %s\n", std::string(method).c_str(), reply.status, reply.body.c_str());
    std::exit(1);
  }
}

// The program started on home without a window, its user signed in.
inline test::OvrinProcess signed_in_program(const std::filesystem::path& home, test::AccountService& accounts) {
  auto program = or_exit(
      test::OvrinProcess::start(OVRIN_EXECUTABLE, home, {"-headless"}, {{"OVRIN_API", accounts.base_url()}}),
      "starting ovrin");
  if (!program.ready(std::chrono::seconds(30))) {
    std::fprintf(stderr, "ovrin did not start:\n%s\n", program.log().c_str());
    std::exit(1);
  }
  call_or_exit(program, "RequestSignInCode", R"(["ada@example.com"])");
  auto code = or_exit(accounts.code_for("ada@example.com"), "the sign-in code");
  call_or_exit(program, "VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", code));
  return program;
}

}  // namespace ovrin::bench
