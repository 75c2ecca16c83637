#include "support/fenced_answer.h"

#include <optional>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace ovrin::test {

namespace {

constexpr std::string_view kBegin = "---OVRIN_BEGIN nonce=";

// One fenced text: where its fence starts and ends in the answer (from the
// begin line through the warning's line break) and what it holds.
struct Fence {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string content;
};

// The first fence at or after from. The end line is found by the begin
// line's nonce, so a forged end line inside the page text stays content.
std::optional<Fence> nextFence(std::string_view answer, std::size_t from) {
  const auto begin = answer.find(kBegin, from);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto nonceAt = begin + kBegin.size();
  const auto nonceEnd = answer.find("---\n", nonceAt);
  if (nonceEnd == std::string_view::npos) return std::nullopt;
  const auto nonce = answer.substr(nonceAt, nonceEnd - nonceAt);
  const auto contentAt = nonceEnd + 4;
  const std::string endLine = "\n---OVRIN_END nonce=" + std::string(nonce) + "---\n";
  const auto endAt = answer.find(endLine, contentAt);
  if (endAt == std::string_view::npos) return std::nullopt;
  const auto warningEnd = answer.find('\n', endAt + endLine.size());
  if (warningEnd == std::string_view::npos) return std::nullopt;
  return Fence{begin, warningEnd + 1, std::string(answer.substr(contentAt, endAt - contentAt))};
}

}  // namespace

std::vector<std::string> fencedTexts(std::string_view answer) {
  std::vector<std::string> texts;
  for (auto fence = nextFence(answer, 0); fence; fence = nextFence(answer, fence->end)) {
    texts.push_back(std::move(fence->content));
  }
  return texts;
}

Result<boost::json::object> parseFencedAnswer(std::string_view answer) {
  // A spliced value reads "\n<fence>" between its quotes: the quotes stay,
  // the line break and the fence become the escaped text.
  std::string json;
  std::size_t copied = 0;
  for (auto fence = nextFence(answer, 0); fence; fence = nextFence(answer, fence->end)) {
    const auto quoteAt = fence->begin - 2;  // the opening quote, then the line break
    json.append(answer.substr(copied, quoteAt - copied));
    json += boost::json::serialize(boost::json::string(fence->content));
    copied = fence->end + 1;  // past the closing quote
  }
  json.append(answer.substr(copied));
  boost::system::error_code ec;
  auto parsed = boost::json::parse(json, ec);
  if (ec || !parsed.is_object()) return fail("the answer is no JSON object once its fences are taken out:\n" + json);
  return std::move(parsed.as_object());
}

}  // namespace ovrin::test
