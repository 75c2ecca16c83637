/*
 * Loads policies from a URL, a file or a directory. load picks the reader by the source's prefix,
 * and both readers parse, validate and only then set the policy's path to where it came from.
 * loadDir lists the matching files, sorts them and passes each one through load, stopping at the
 * first failure.
 */
#include "tabwright/policy/load.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "tabwright/policy/fetch_url.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::policy {

namespace fs = std::filesystem;

namespace {

Error tooLarge(const fs::path& file) {
  // The shift turns bytes into MiB: 32 * 1024 * 1024 >> 20 is 32.
  return Error(fmt::format("policy file {} is larger than {} MiB", file.string(), kPolicySizeLimit >> 20));
}

Result<Policy> loadFromFile(const fs::path& file) {
  std::error_code sizeEc;  // a size that cannot be read is left to the read to report
  // Checking the size first keeps an oversized file from being read into memory at all.
  if (auto size = fs::file_size(file, sizeEc); !sizeEc && size > kPolicySizeLimit) return fail(tooLarge(file));
  auto text = TRY_WRAP(platform::readFile(file), "reading policy file");
  if (text.size() > kPolicySizeLimit) return fail(tooLarge(file));  // it grew while being read
  Policy policy = TRY(parsePolicy(text, "reading policy file"));
  TRY(policy.Validate());
  std::error_code ec;
  auto absolute = fs::absolute(file, ec);
  if (ec) return fail(Error::Wrap("resolving policy path", Error(ec.message())));
  // Normalising works on the text alone and resolves no symlinks: "conf/../a.yml" under /srv
  // becomes "/srv/a.yml".
  policy.path = absolute.lexically_normal().string();
  return policy;
}

Result<Policy> loadFromURL(const Context& ctx, const std::string& url) {
  auto body = TRY_WRAP(fetchURL(ctx, url), "fetching policy");
  Policy policy = TRY(parsePolicy(body, "reading policy"));
  TRY(policy.Validate());
  policy.path = url;
  return policy;
}

bool isPolicyFile(const fs::directory_entry& entry) {
  std::error_code ec;  // an entry that cannot be inspected is left to Load to report
  if (entry.is_directory(ec)) return false;
  std::string name = entry.path().filename().string();
  // The suffix match is case-sensitive, so "a.YML" is passed over.
  return name.ends_with(".yml") || name.ends_with(".yaml");
}

// The policy files of dir (sub-folders are not searched), in byte order.
Result<std::vector<fs::path>> listPolicyFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code overloads report through ec instead of throwing. A failure midway ends the loop
  // and is caught below, so a partial listing is never returned; an empty directory gives an empty
  // list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (isPolicyFile(*it)) files.push_back(it->path());
  }
  if (ec) return fail(Error::Wrap("reading policy directory", Error(fmt::format("{}: {}", dir.string(), ec.message()))));
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

}  // namespace

Result<Policy> load(const Context& ctx, const std::string& source) {
  if (source.starts_with("http://") || source.starts_with("https://")) return loadFromURL(ctx, source);
  return loadFromFile(source);
}

Result<std::vector<PolicyPtr>> loadDir(const fs::path& dir) {
  auto files = TRY(listPolicyFiles(dir));
  std::vector<PolicyPtr> policies;
  for (const auto& file : files) {
    // The file name is added to the error here, so a failure among several files can be traced to
    // one.
    auto policy = TRY_WRAP(load(Context::Background(), file.string()), file.filename().string());
    policies.push_back(std::make_shared<const Policy>(std::move(policy)));
  }
  return policies;
}

}  // namespace ovrin::policy
