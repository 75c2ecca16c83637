/*
 * Covers the values behind a connection to Chrome: the address to dial, the error a failed
 * connection turns into, and the places to look for the browser on Windows. Addresses come from
 * user text through normalizeURL or from the DevToolsActivePort file through discoverWSURLFromDir.
 * newConnError turns transport and handshake failures into connection errors by their kind,
 * keeping the original as cause, and hands other errors back unchanged.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/context.h"
#include "base/json_writer.h"
#include "devtools/errors.h"
#include "devtools/protocol_error.h"
#include "devtools/transport.h"
#include "support/temp_dir.h"
#include "tabwright/browser/chrome_path.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/endpoint.h"
#include "support/error_text.h"

namespace ovrin::browser {
namespace {

TEST(NormalizeURL, PortsHostsAndSchemes) {
  struct Case {
    std::string in, want;
  };
  for (const auto& c : std::vector<Case>{
           {"", "ws://127.0.0.1:9222"},
           {"9333", "ws://127.0.0.1:9333"},
           {":9333", "ws://127.0.0.1:9333"},
           {"  9333 ", "ws://127.0.0.1:9333"},
           {"localhost:9222", "ws://localhost:9222"},
           {"http://host:9222/devtools/browser/x", "ws://host:9222/devtools/browser/x"},
           {"https://host:9222/devtools/browser/x", "wss://host:9222/devtools/browser/x"},
           {"ws://127.0.0.1:1/devtools/browser/a", "ws://127.0.0.1:1/devtools/browser/a"},
           {"wss://example.test/p", "wss://example.test/p"},
       }) {
    auto got = normalizeURL(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(DiscoverWSURL, ReadsPortAndPathWithAnyLineEnds) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  for (std::string content : {"9222\n/devtools/browser/1f2e\n", "9222\r\n/devtools/browser/1f2e\r\n",
                              "  9222 \n /devtools/browser/1f2e"}) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // it is read. Opening it also truncates, so each round replaces the one before.
    std::ofstream(dir.Path() / "DevToolsActivePort") << content;
    auto got = discoverWSURLFromDir(dir.Path());
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, "ws://127.0.0.1:9222/devtools/browser/1f2e");
  }
  std::ofstream(dir.Path() / "DevToolsActivePort", std::ios::trunc) << "9222\n";
  EXPECT_EQ(test::errorText(discoverWSURLFromDir(dir.Path())), "unexpected DevToolsActivePort format");
  // A first line that is not a port would name another host, or a port on it.
  for (std::string_view content : {"1@evil.test\n/devtools/browser/1f2e", "9222@evil.test:80\n/x", "92a2\n/x",
                                   "\n/devtools/browser/1f2e", "922222\n/x", "9222\nevil.test/x", "9222\n\n"}) {
    EXPECT_EQ(test::errorText(parseDevToolsActivePort(content)), "unexpected DevToolsActivePort format") << content;
  }
  // A missing directory has its own message, apart from that of a malformed file.
  EXPECT_EQ(test::errorText(discoverWSURLFromDir(dir.Path() / "missing")), "could not find Chrome data directory");
}

// Only a failure of the connection itself counts, whatever any text says:
// URLs, ids, exception messages and protocol replies are page- or
// agent-shaped.
TEST(NewConnError, ClassifiesByWhatFailedNeverByText) {
  struct Case {
    Error in;
    const char* wantKind;  // nullptr: unchanged
  };
  // The kind is found through Wrap, so a wrapped TransportError still counts. For a declined
  // handshake the status decides: 403 means rejected and 500 means unreachable. The unchanged
  // cases carry the same words and numbers in page errors, protocol replies and plain text, and a
  // passed deadline is not a connection failure either.
  std::vector<Case> cases = {
      {Error::Of<devtools::TransportError>("websocket read: End of file"), "chrome_unreachable"},
      {Error::Wrap("sending", Error::Of<devtools::TransportError>("closed")), "chrome_unreachable"},
      {Error::Of<devtools::HandshakeDeclined>("websocket handshake declined with HTTP status 403", 403),
       "chrome_rejected"},
      {Error::Of<devtools::HandshakeDeclined>("websocket handshake declined with HTTP status 500", 500),
       "chrome_unreachable"},
      {Error::Wrap("navigating to http://127.0.0.1:9/item/4031",
                   devtools::navigationFailed("net::ERR_CONNECTION_REFUSED")),
       nullptr},
      {Error::Wrap("evaluating JS", devtools::evalFailed({{"text", "Uncaught Error: connection refused"}})), nullptr},
      {Error::Wrap("evaluating JS", devtools::evalFailed({{"text", "Uncaught Error: websocket: close 1006"}})),
       nullptr},
      {Error::Wrap("clicking", ErrNoElement("a403bcd")), nullptr},
      {Error("request to https://x.test/403 blocked by policy: connection refused"), nullptr},
      {Error("403 and connection refused"), nullptr},
      {Error("read: use of closed network connection"), nullptr},
      {devtools::protocolError(-32000, "websocket: close 1006", "403"), nullptr},
      {devtools::replyTooLarge(300u << 20, 256u << 20), nullptr},
      {Error::Wrap("snapshot", Error::Of<DeadlineExceeded>("context deadline exceeded")), nullptr},
  };
  for (auto& c : cases) {
    auto got = newConnError(c.in);
    if (c.wantKind == nullptr) {
      EXPECT_FALSE(is<ConnectionError>(got)) << c.in.Message();
      EXPECT_EQ(got.Message(), c.in.Message());
      continue;
    }
    ASSERT_TRUE(is<ConnectionError>(got)) << c.in.Message();
    // The std::string makes this a comparison of text; two plain character pointers would be
    // compared by address.
    EXPECT_EQ(as<ConnectionError>(got)->KindName(), std::string(c.wantKind)) << c.in.Message();
    ASSERT_NE(got.Cause(), nullptr);
    // The cause is the error as it was passed in, prefixes included, such as "sending: closed".
    EXPECT_EQ(got.Cause()->Message(), c.in.Message());
  }
}

TEST(ConnectionErrors, TextsAndJSONFormsWithAndWithoutCause) {
  auto unreachable = ErrChromeUnreachable(Error("dial tcp: connection refused"));
  EXPECT_EQ(unreachable.Message(), "Chrome is not running or remote debugging is not enabled");
  // The cause appears only in the JSON form, not in the message, and its key is left out when no
  // cause was given, as the rejected case shows.
  EXPECT_EQ(writeJSON(*unreachable.JSON(), JSONStyle::Compact).value(),
            R"({"cause":"dial tcp: connection refused","kind":"chrome_unreachable","message":"Chrome is not running or remote debugging is not enabled"})");
  auto rejected = ErrChromeRejected();
  EXPECT_EQ(writeJSON(*rejected.JSON(), JSONStyle::Compact).value(),
            R"({"kind":"chrome_rejected","message":"Chrome rejected the connection"})");
  // A wrapper neither inherits the JSON form nor hides the kind.
  auto wrapped = Error::Wrap("connecting", rejected);
  EXPECT_FALSE(wrapped.JSON().has_value());
  EXPECT_TRUE(is<ChromeRejected>(wrapped));
}

TEST(ChromePath, WindowsCandidatesJoinEachPathUnderTheThreeRootsInOrder) {
  // The environment is passed in as a lookup function, so the test needs no Windows variables.
  auto paths = expandWindowsExePaths([](std::string_view name) -> std::string {
    if (name == "ProgramFiles") return "C:\\Program Files";
    if (name == "LocalAppData") return "C:\\Users\\u\\AppData\\Local\\";
    return "";  // ProgramFiles(x86) unset
  });
  // Three relative paths under three roots, with the root changing fastest: index 8 is the third
  // path under the third root, LocalAppData.
  ASSERT_EQ(paths.size(), 9u);
  EXPECT_EQ(paths[0], "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
  // An unset root does not drop its entry; the bare relative path keeps the slot, so later indexes
  // do not shift.
  EXPECT_EQ(paths[1], "Google\\Chrome\\Application\\chrome.exe");
  // The root already ends in a backslash, and the join must not add a second.
  EXPECT_EQ(paths[2], "C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe");
  EXPECT_EQ(paths[8], "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe");
}

}  // namespace
}  // namespace ovrin::browser
