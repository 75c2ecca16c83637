#include "autoupdater/semantic_version.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::autoupdater {

namespace {

// The parts that decide precedence; numbers stay text, compared by length
// first, so any number of digits orders correctly.
struct Version {
  std::string major = {};
  std::string minor = "0";
  std::string patch = "0";
  // These are views into the parsed text, which must outlive the Version.
  std::vector<std::string_view> prerelease = {};  // the identifiers between "-" and "+"
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isDigit); }

// A numeric part at the start of s: digits without a leading zero.
std::optional<std::string> takeNumber(std::string_view& s) {
  auto end = std::find_if_not(s.begin(), s.end(), isDigit) - s.begin();
  // "0" is accepted and "01" is not. compareNumbers relies on this, since a leading zero would
  // make a number look longer and so larger.
  if (end == 0 || (end > 1 && s[0] == '0')) return std::nullopt;
  std::string number(s.substr(0, end));
  s.remove_prefix(end);
  return number;
}

// Dot-separated identifiers, none empty; numeric ones in a pre-release may
// not have a leading zero.
std::optional<std::vector<std::string_view>> splitIdentifiers(std::string_view s, bool numbersStrict) {
  std::vector<std::string_view> identifiers;
  while (true) {
    auto dot = s.find('.');
    auto identifier = s.substr(0, dot);
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), isIdentifierChar)) return std::nullopt;
    if (numbersStrict && identifier.size() > 1 && identifier[0] == '0' && allDigits(identifier)) return std::nullopt;
    identifiers.push_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    s.remove_prefix(dot + 1);
  }
}

// "v" MAJOR [. MINOR [. PATCH [- PRERELEASE] [+ BUILD]]]
std::optional<Version> parse(std::string_view s) {
  if (!s.starts_with('v')) return std::nullopt;
  s.remove_prefix(1);
  Version version;
  auto major = takeNumber(s);
  if (!major) return std::nullopt;
  version.major = *major;
  // A shortened version ends here or in the loop with its defaults, so "v1" equals "v1.0.0". A
  // suffix is accepted only after the patch: "v1.2-rc" fails because a dot must follow the 2.
  if (s.empty()) return version;
  std::string* rest[] = {&version.minor, &version.patch};
  for (auto* part : rest) {
    if (!s.starts_with('.')) return std::nullopt;
    s.remove_prefix(1);
    auto number = takeNumber(s);
    if (!number) return std::nullopt;
    *part = *number;
    if (s.empty()) return version;
  }
  // Cut at the plus first, because build identifiers may contain hyphens: "-rc.1+a-b" has the
  // pre-release "rc.1" and the build "a-b".
  auto plus = s.find('+');
  auto prerelease = s.substr(0, plus);
  if (!prerelease.empty()) {
    if (!prerelease.starts_with('-')) return std::nullopt;
    auto identifiers = splitIdentifiers(prerelease.substr(1), true);
    if (!identifiers) return std::nullopt;
    version.prerelease = std::move(*identifiers);
  }
  // The build part is checked and then dropped, so "v1.0.0+a" and "v1.0.0+b" rank equal.
  if (plus != std::string_view::npos && !splitIdentifiers(s.substr(plus + 1), false)) return std::nullopt;
  return version;
}

int compareNumbers(std::string_view a, std::string_view b) {
  // Without leading zeros the longer number is the larger one: "10" beats "9", which a plain text
  // comparison would reverse.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Numeric identifiers rank below alphanumeric ones.
int compareIdentifiers(std::string_view a, std::string_view b) {
  bool aNumber = allDigits(a);
  bool bNumber = allDigits(b);
  if (aNumber && bNumber) return compareNumbers(a, b);
  if (aNumber != bNumber) return aNumber ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// A version without a pre-release ranks above any with one.
int comparePrereleases(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int order = compareIdentifiers(a[i], b[i]); order != 0) return order;
  }
  // All shared identifiers are equal here, so the longer list wins: "rc.1" ranks above "rc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare(const std::optional<Version>& a, const std::optional<Version>& b) {
  // The difference of the two flags ranks an unparsable version below a parsable one and equal to
  // another unparsable one. An unparsable candidate is therefore never newer, while a valid one is
  // newer than an unparsable current version.
  if (!a || !b) return a.has_value() - b.has_value();
  for (auto part : {&Version::major, &Version::minor, &Version::patch}) {
    if (int order = compareNumbers((*a).*part, (*b).*part); order != 0) return order;
  }
  return comparePrereleases(a->prerelease, b->prerelease);
}

std::string withV(std::string_view version) {
  return version.starts_with('v') ? std::string(version) : "v" + std::string(version);
}

}  // namespace

bool isNewer(std::string_view candidate, std::string_view current) {
  // The parsed views point into these.
  const auto candidateText = withV(candidate);
  const auto currentText = withV(current);
  return compare(parse(candidateText), parse(currentText)) > 0;
}

}  // namespace ovrin::autoupdater
