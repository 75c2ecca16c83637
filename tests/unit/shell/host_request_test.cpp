/*
 * Checks how the window code reads web addresses and the messages that ask the host to act.
 * webOrigin reduces an address to scheme, host and port, or to nothing when it is not a usable
 * http or https address. parseHostRequest turns a JSON message with a method and an array of
 * string arguments into the request type for that method, or into an error. The refusal texts are
 * compared in full, so changing the wording or a limit means changing the tables here.
 */
#include "shell/window/host_request.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell/window/web_origin.h"

namespace ovrin::shell {
namespace {

TEST(WebOrigin, OnlyAbsoluteWebAddressesWithAHostHaveOne) {
  struct Case {
    std::string address;
    std::optional<WebOrigin> origin;
  };
  // Scheme and host are lowercased, and an absent or empty port becomes 80 for http or 443 for
  // https. The largest port is 65535: cut to 16 bits, 65536 would turn into 0 and 70000 into 4464,
  // so the range has to be checked before narrowing.
  const Case cases[] = {
      {"http://127.0.0.1:4321/#token=x", WebOrigin{"http", "127.0.0.1", 4321}},
      {"HTTPS://Ovrin.App/docs", WebOrigin{"https", "ovrin.app", 443}},
      {"http://example.com", WebOrigin{"http", "example.com", 80}},
      {"http://example.com:/x", WebOrigin{"http", "example.com", 80}},
      {"https://example.com:443", WebOrigin{"https", "example.com", 443}},
      {"http://[::1]:8080/", WebOrigin{"http", "[::1]", 8080}},
      {"http://example.com:65536/", std::nullopt},
      {"http://example.com:70000/", std::nullopt},
      {"http://example.com:0/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"http:///nohost", std::nullopt},
      {"/relative/path", std::nullopt},
      {"", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(webOrigin(c.address), c.origin);
  }
}

TEST(WebOrigin, AddressesOfOneServerShareTheirOriginAndOthersDoNot) {
  EXPECT_EQ(webOrigin("http://localhost:9/a?b#c"), webOrigin("HTTP://LOCALHOST:9/other"));
  EXPECT_NE(webOrigin("http://localhost:9/"), webOrigin("http://localhost:10/"));
  // Both use port 443, so only the scheme tells them apart.
  EXPECT_NE(webOrigin("http://localhost:443/"), webOrigin("https://localhost/"));
}

TEST(HostRequest, KnownMethodsWithTheirArgumentsAreRead) {
  auto open = parseHostRequest(R"({"method":"openURL","args":["https://ovrin.app/docs"]})");
  ASSERT_TRUE(open.has_value()) << open.error().Message();
  // std::get throws when the variant holds another type, so this also checks which kind of request
  // was read.
  EXPECT_EQ(std::get<OpenURLRequest>(*open).url, "https://ovrin.app/docs");

  auto choose = parseHostRequest(R"({"method":"chooseFolder","args":["Where to keep logs","/home/ada"]})");
  ASSERT_TRUE(choose.has_value()) << choose.error().Message();
  EXPECT_EQ(std::get<ChooseFolderRequest>(*choose).title, "Where to keep logs");
  EXPECT_EQ(std::get<ChooseFolderRequest>(*choose).start, "/home/ada");

  // In the raw string \n and \" are JSON escapes of two characters each; the parsed text has a
  // real line break and plain quotes.
  auto copy = parseHostRequest(R"({"method":"copyText","args":["line\none \"quoted\""]})");
  ASSERT_TRUE(copy.has_value()) << copy.error().Message();
  EXPECT_EQ(std::get<CopyTextRequest>(*copy).text, "line\none \"quoted\"");
}

TEST(HostRequest, AnythingElseIsRefusedWithItsReason) {
  // 20 bytes of address plus 9000 make 9020, above the limit of 8192. The text on the next line
  // exceeds its limit of 1048576 by a single byte.
  const std::string longURL = "https://example.com/" + std::string(9000, 'a');
  const std::string longText(1024 * 1024 + 1, 'x');
  struct Case {
    std::string message;
    std::string reason;
  };
  // Missing args, or args that are not an array, are reported as a wrong number of arguments. The
  // last message is 7 MiB of spaces, which is not JSON either; that it is called too long shows
  // that the size is checked before parsing.
  const Case cases[] = {
      {"", "the message is not a JSON object"},
      {"[1,2]", "the message is not a JSON object"},
      {"{\"method\":", "the message is not a JSON object"},
      {R"({"args":[]})", "the message names no method"},
      {R"({"method":7,"args":[]})", "the message names no method"},
      {R"({"method":"eval","args":["1"]})", "unknown method"},
      {R"({"method":"openURL"})", "openURL takes 1 argument"},
      {R"({"method":"openURL","args":"https://x.example"})", "openURL takes 1 argument"},
      {R"({"method":"openURL","args":["https://a.example","https://b.example"]})", "openURL takes 1 argument"},
      {R"({"method":"openURL","args":[42]})", "openURL: argument 1 is not a string"},
      {R"({"method":"openURL","args":["file:///home/ada/.ssh/id_ed25519"]})",
       "openURL: only http and https addresses open in the browser"},
      {R"j({"method":"openURL","args":["javascript:alert(1)"]})j", "openURL: only http and https addresses open in the browser"},
      {fmt::format(R"({{"method":"openURL","args":["{}"]}})", longURL), "openURL: argument 1 is longer than 8192 bytes"},
      {R"({"method":"chooseFolder","args":["Title"]})", "chooseFolder takes 2 arguments"},
      {R"({"method":"chooseFolder","args":["Title",null]})", "chooseFolder: argument 2 is not a string"},
      {fmt::format(R"({{"method":"copyText","args":["{}"]}})", longText), "copyText: argument 1 is longer than 1048576 bytes"},
      {std::string(7 * 1024 * 1024, ' '), "the message is too long"},
  };
  for (const auto& c : cases) {
    // Some messages are megabytes long, so only their first 80 bytes go into the failure output.
    SCOPED_TRACE(c.message.substr(0, 80));
    auto request = parseHostRequest(c.message);
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error().Message(), c.reason);
  }
}

}  // namespace
}  // namespace ovrin::shell
