/*
 * Checks what counts as the program's own surface: pages on its ports on this machine, and files
 * in its data directory. The fixture builds a real directory tree with links, since the file
 * checks have to see through them. Covers judges URLs, HoldsFile judges paths, and Patterns gives
 * the broader match strings for the browser.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "support/temp_dir.h"
#include "tabwright/browser/own_surface.h"

namespace ovrin::browser {
namespace {

namespace fs = std::filesystem;

// A data directory with a token file, beside an ordinary folder holding a
// link to the data directory, a link to the token and a hard link to it.
class OwnSurfaceTest : public ::testing::Test {
 protected:
  // The order matters: root() needs root_, and the hard link needs auth.json to exist already. The
  // surface is built last, over the finished tree.
  void SetUp() override {
    root_ = std::make_unique<test::TempDir>(test::TempDir::Create("own-surface").value());
    data_ = root() / "Ovrin";
    other_ = root() / "elsewhere";
    fs::create_directories(data_ / "policy");
    fs::create_directories(other_);
    std::ofstream(data_ / "auth.json") << "{}";
    std::ofstream(other_ / "notes.txt") << "notes";
    fs::create_directory_symlink(data_, other_ / "dir-link");
    fs::create_symlink(data_ / "auth.json", other_ / "file-link");
    fs::create_hard_link(data_ / "auth.json", other_ / "hard-link");
    surface_ = OwnSurface({16767, 40123}, data_);
  }

  fs::path root() const { return root_->Path(); }
  // An absolute path brings its own leading slash, so the URL has three slashes and an empty host.
  // Nothing is percent-encoded here.
  std::string fileURL(const fs::path& path) const { return "file://" + path.string(); }

  std::unique_ptr<test::TempDir> root_;
  fs::path data_, other_;
  OwnSurface surface_;
};

TEST_F(OwnSurfaceTest, CoversPagesOfThisMachineOnOwnPorts) {
  for (const auto* url : {"http://127.0.0.1:16767/mcp", "https://127.0.0.1:40123/", "ws://localhost:16767/",
                          "http://LOCALHOST.:40123/#token=x", "http://app.localhost:40123/", "http://127.9.9.9:40123/",
                          "http://[::1]:40123/", "http://[::ffff:127.0.0.1]:40123/", "http://0.0.0.0:40123/",
                          "http://user:pw@127.0.0.1:40123/", "blob:http://127.0.0.1:40123/0b1c",
                          "view-source:http://127.0.0.1:40123/", "http://127.1:40123/", "http://2130706433:16767/",
                          "http:127.0.0.1:40123", "http:\\\\127.0.0.1:40123\\x", " http://127.0.0.1:40\t123/ ",
                          "http://%31%32%37.0.0.1:40123/", "http://127.0.0.1:040123/^|{}", "HTTP://a@b@127.0.0.1:40123/"}) {
    EXPECT_TRUE(surface_.Covers(url)) << url;
  }
  for (const auto* url : {"http://127.0.0.1:8080/", "http://127.0.0.1/", "http://example.test:40123/",
                          "http://10.0.0.1:16767/", "about:blank", "chrome://newtab/", "not a url", "",
                          "http://127.0.0.1:40124/", "http://127.0.0.1:99999/", "http://127.0.0.1@example.test:40123/",
                          "mailto:me@127.0.0.1:40123"}) {
    EXPECT_FALSE(surface_.Covers(url)) << url;
  }
}

TEST_F(OwnSurfaceTest, CoversFileURLsThatLeadIntoTheDataDirectory) {
  const auto data = data_.string();
  // Dot segments are resolved, also when written as %2e%2e: x/../../Ovrin climbs out of the data
  // directory and comes back in. A file that does not exist yet counts too, and so does a name
  // followed by %00.
  for (const auto& url : {fileURL(data_ / "auth.json"), fileURL(data_), fileURL(data_ / "policy" / ".." / "auth.json"),
                          fmt::format("file://{}/policy/%2e%2e/auth.json", data),
                          fmt::format("file://{}/x/../../Ovrin/auth.json", data), fileURL(other_ / "dir-link" / "auth.json"),
                          fileURL(other_ / "file-link"), fileURL(other_ / "hard-link"), fileURL(data_ / "not-yet.json"),
                          fmt::format("file://{}/auth.json%00.txt", data), fmt::format("file:{}/auth.json", data),
                          fmt::format("file://localhost{}/auth.json?x#y", data), fmt::format("FILE:///{}/auth.json", data),
                          fmt::format("file:\\\\\\{}\\auth.json", data), fmt::format("file://{}/%61uth.json", data)}) {
    EXPECT_TRUE(surface_.Covers(url)) << url;
  }
  EXPECT_FALSE(surface_.Covers(fileURL(other_ / "notes.txt")));
  // The sibling's name begins with the data directory's name, so comparing paths as plain text
  // prefixes would wrongly cover it.
  EXPECT_FALSE(surface_.Covers(fileURL(root() / "Ovrin-other" / "auth.json")));
}

TEST_F(OwnSurfaceTest, HoldsFilesInTheDataDirectoryAndLinksIntoIt) {
  // The hard link's path never touches the data directory, so comparing resolved paths is not
  // enough to find it.
  for (const auto& file : {data_ / "auth.json", data_ / "policy", data_, other_ / "dir-link" / "auth.json",
                           other_ / "file-link", other_ / "hard-link", other_ / ".." / "Ovrin" / "auth.json"}) {
    EXPECT_TRUE(surface_.HoldsFile(file)) << file;
  }
  EXPECT_FALSE(surface_.HoldsFile(other_ / "notes.txt"));
  // Containing the data directory does not make the parent part of it.
  EXPECT_FALSE(surface_.HoldsFile(root()));
}

TEST_F(OwnSurfaceTest, PatternsPauseOwnPortsOnAnyHostAndEveryFile) {
  // The patterns match more than Covers accepts: a page on example.test:40123 fits the second one,
  // although Covers refuses it.
  EXPECT_EQ(surface_.Patterns(), (std::vector<std::string>{"*://*:16767/*", "*://*:40123/*", "file://*"}));
}

TEST(OwnSurface, EmptyCoversNothing) {
  OwnSurface empty;
  EXPECT_FALSE(empty.Covers("http://127.0.0.1:16767/"));
  EXPECT_FALSE(empty.HoldsFile("/etc/passwd"));
  EXPECT_TRUE(empty.Patterns().empty());
}

TEST(OwnSurface, PortsAreKeptOnceWithoutZero) {
  // The repeated port is kept once and zero is dropped. With an empty directory there is no file
  // pattern either.
  OwnSurface surface({16767, 0, 16767}, {});
  EXPECT_EQ(surface.Ports(), std::vector<std::uint16_t>{16767});
  EXPECT_EQ(surface.Patterns(), std::vector<std::string>{"*://*:16767/*"});
}

}  // namespace
}  // namespace ovrin::browser
