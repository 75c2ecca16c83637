#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

// A validated policy from an http:// or https:// URL (fetched under ctx) or
// else from a file.
Result<Policy> load(const Context& ctx, const std::string& source);

// The validated policies of every *.yml and then *.yaml file in dir, in
// byte order of their paths. One file that fails fails the whole load,
// named by its base name, so no partial set is ever applied.
Result<std::vector<PolicyPtr>> loadDir(const std::filesystem::path& dir);

}  // namespace ovrin::policy
