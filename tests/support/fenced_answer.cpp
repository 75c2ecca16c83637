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
std::optional<Fence> next_fence(std::string_view answer, std::size_t from) {
  const auto begin = answer.find(kBegin, from);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto nonce_at = begin + kBegin.size();
  const auto nonce_end = answer.find("---\n", nonce_at);
  if (nonce_end == std::string_view::npos) return std::nullopt;
  const auto nonce = answer.substr(nonce_at, nonce_end - nonce_at);
  const auto content_at = nonce_end + 4;
  const std::string end_line = "\n---OVRIN_END nonce=" + std::string(nonce) + "---\n";
  const auto end_at = answer.find(end_line, content_at);
  if (end_at == std::string_view::npos) return std::nullopt;
  const auto warning_end = answer.find('\n', end_at + end_line.size());
  if (warning_end == std::string_view::npos) return std::nullopt;
  return Fence{begin, warning_end + 1, std::string(answer.substr(content_at, end_at - content_at))};
}

}  // namespace

std::vector<std::string> fenced_texts(std::string_view answer) {
  std::vector<std::string> texts;
  for (auto fence = next_fence(answer, 0); fence; fence = next_fence(answer, fence->end)) {
    texts.push_back(std::move(fence->content));
  }
  return texts;
}

Result<boost::json::object> parse_fenced_answer(std::string_view answer) {
  // A spliced value reads "\n<fence>" between its quotes: the quotes stay,
  // the line break and the fence become the escaped text.
  std::string json;
  std::size_t copied = 0;
  for (auto fence = next_fence(answer, 0); fence; fence = next_fence(answer, fence->end)) {
    const auto quote_at = fence->begin - 2;  // the opening quote, then the line break
    json.append(answer.substr(copied, quote_at - copied));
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
