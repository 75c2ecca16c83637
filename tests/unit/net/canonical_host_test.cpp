#include "net/canonical_host.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace ovrin::net {
namespace {

struct Spelling {
  std::string_view host;
  std::optional<std::string> canonical;
};

// The spellings one host can be written in all come out as one text, so a
// rule written one way holds against a request written another.
TEST(CanonicalHost, EverySpellingOfAHostComesOutAsOneText) {
  const Spelling cases[] = {
      // names
      {"example.com", "example.com"},
      {"Example.COM", "example.com"},
      {"example.com.", "example.com"},
      {"ab--c.example", "ab--c.example"},
      {"-a.example", "-a.example"},
      {"foo_bar.example", "foo_bar.example"},
      {"localhost", "localhost"},
      // IDN: unicode and punycode, any case
      {"Bücher.example", "xn--bcher-kva.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"XN--BCHER-KVA.Example.", "xn--bcher-kva.example"},
      {"faß.de", "xn--fa-hia.de"},  // non-transitional, as browsers do
      {"例え。テスト", "xn--r8jz45g.xn--zckzah"},
      // IPv4 in every numeric form a URL parser reads
      {"127.0.0.1", "127.0.0.1"},
      {"127.0.0.1.", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"127.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"0X7F.0.0.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7f000001", "127.0.0.1"},
      {"017700000001", "127.0.0.1"},
      {"0", "0.0.0.0"},
      {"0x", "0.0.0.0"},
      {"192.168.0x1.010", "192.168.1.8"},
      // IPv6: mapped IPv4 as IPv4, others in RFC 5952 text
      {"[::ffff:127.0.0.2]", "127.0.0.2"},
      {"[::ffff:7f00:2]", "127.0.0.2"},
      {"::FFFF:7F00:2", "127.0.0.2"},
      {"[::1]", "[::1]"},
      {"::1", "[::1]"},
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[2001:DB8:0:0:0:0:0:1]", "[2001:db8::1]"},
      {"[2001:db8:0:1:1:1:1:1]", "[2001:db8:0:1:1:1:1:1]"},  // one zero field stays
      {"[2001:0:0:1:0:0:0:1]", "[2001:0:0:1::1]"},           // the longest run goes
      {"[::1.2.3.4]", "[::102:304]"},
      {"[::]", "[::]"},
      // not hosts
      {"", std::nullopt},
      {".", std::nullopt},
      {"a..b", std::nullopt},
      {".example", std::nullopt},
      {"example.com:80", std::nullopt},
      {"exa mple.com", std::nullopt},
      {"exa%41mple.com", std::nullopt},
      {"user@example.com", std::nullopt},
      {"example.com/path", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"09.1.1.1", std::nullopt},
      {"1.2.3.0x", "1.2.3.0"},
      {"[::1", std::nullopt},
      {"[example.com]", std::nullopt},
      {"[fe80::1%25eth0]", std::nullopt},
      {"fe80::1%eth0", std::nullopt},
      {"xn--bcher-kva\xff.example", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalHost(c.host), c.canonical) << c.host;
  }
}

TEST(CanonicalHost, LocalHostsAreThoseThatReachThisMachine) {
  const std::pair<std::string_view, bool> cases[] = {
      {"localhost", true},       {"app.localhost", true},   {"127.0.0.1", true},
      {"127.255.3.4", true},     {"[::1]", true},           {"0.0.0.0", true},
      {"[::]", true},            {"example.com", false},    {"127.example", false},
      {"localhost.example", false}, {"128.0.0.1", false},   {"[::2]", false},
      {"notlocalhost", false},
  };
  for (auto [host, local] : cases) {
    EXPECT_EQ(isLocalHost(host), local) << host;
  }
  // Every spelling of a local address is local once canonical.
  for (std::string_view spelling : {"127.1", "0x7f.1", "2130706433", "[::ffff:7f00:1]", "LOCALHOST.", "0"}) {
    EXPECT_TRUE(isLocalHost(canonicalHost(spelling).value())) << spelling;
  }
}

}  // namespace
}  // namespace ovrin::net
