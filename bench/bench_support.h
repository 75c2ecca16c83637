#pragma once

// What every benchmark needs: giving up on a failed set-up step, timing one
// run, order statistics of the samples, and a process's resident memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <fmt/format.h>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::bench {

template <class T>
T orExit(Result<T> result, std::string_view what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", std::string(what).c_str(), result.error().Message().c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The sample at fraction p (0 to 1) of the sorted samples.
inline double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

inline double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

// Microseconds one run of fn takes.
inline double elapsedUs(const std::function<void()>& fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// VmRSS of a process in MiB; 0 when it cannot be read.
inline double residentMib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

}  // namespace ovrin::bench
