/*
 * Drives the Updater through whole update cycles against a local update server, with a real
 * executable file in a temporary folder. A test publishes a release, starts an updater with
 * startUpdater and calls CheckAndInstall, then compares the returned error, the state, the events
 * sent and the files on disk. The fixture collects events under a lock, and they add up over the
 * whole test, also across several updaters. Further tests cover signed releases, a folder without
 * write permission, a restart that fails, and periodic checks running beside direct calls.
 */
#include "shell/updater.h"

#include <linux/capability.h>
#include <openssl/evp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "autoupdater/provider.h"
#include "base/digest.h"
#include "platform/files.h"
#include "platform/process_image.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "support/wait.h"

namespace ovrin::shell {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;
using test::errorText;

// Stands for the installed program. The tests compare its bytes to tell whether it was replaced;
// they do not run it.
constexpr std::string_view kOldProgram = "#!/bin/sh\necho 0.6.0\n";

// A build big enough to arrive in many pieces.
std::string newBuild() {
  // 307200 bytes in a pattern that repeats every 253 bytes: byte 9 is 279 % 253 = 26. Neighbouring
  // bytes differ and zero bytes occur, so lost data or text handling along the way would change
  // the digest.
  std::string content(300 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 253);
  return content;
}

std::string base64(std::string_view raw) {
  // Four characters for each started group of three bytes: 32 bytes give 4 * (34 / 3) = 44.
  // EVP_EncodeBlock also writes a terminating zero after them, which lands on the terminator the
  // string already has.
  std::string out(4 * ((raw.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(raw.data()),
                  static_cast<int>(raw.size()));
  return out;
}

// A publisher's Ed25519 key pair, made afresh for the test.
class SigningKey {
 public:
  SigningKey() {
    // EVP_PKEY_keygen allocates the key and stores it here; key_ then takes ownership and frees it
    // with the object. The context is needed for the generation alone and goes at the end of the
    // constructor.
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                     EVP_PKEY_CTX_free);
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &made);
    key_.reset(made);
  }

  std::string PublicKey() const {
    std::string raw(32, '\0');
    // Goes in as the room available and comes out as the number of bytes written; an Ed25519
    // public key has exactly 32. The base64 text is the form in which Updater takes its publicKey.
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return base64(raw);
  }

  std::string Sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // The digest argument is null because Ed25519 hashes the message itself. For the same reason
    // the whole message is signed in one call, with no update steps, and the signature is 64
    // bytes.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return base64(signature);
  }

 private:
  // The deleter is a plain function pointer, so it has to be given here. The key cannot be copied,
  // which is why the test cases take a SigningKey by reference.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

// What a publisher signs for version of the build with content.
std::string releaseText(std::string_view version, std::string_view content) {
  // Version, platform and file digest are all part of the signed text, so a signature made for
  // another version or another file does not fit. The line breaks count too, including the last
  // one.
  return fmt::format("ovrin-release\n{}\nlinux/amd64\n{}\n", version, sha256Hex(content));
}

struct Event {
  std::string name;
  json::value data;
};

// The program's folder with its executable, a data folder, an update server
// and the events the updater sends.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder comes first because programDir, dataDir and executable all build on it and must
    // not be called before temp_ is set.
    auto dir = test::TempDir::Create("updater");
    ASSERT_TRUE(dir.has_value());
    temp_.emplace(std::move(*dir));
    ASSERT_TRUE(platform::createDirs(programDir(), fs::perms::owner_all).has_value());
    ASSERT_TRUE(platform::createDirs(dataDir(), fs::perms::owner_all).has_value());
    ASSERT_TRUE(platform::writeFileAtomic(executable(), kOldProgram, fs::perms(0755)).has_value());
    auto started = test::UpdateServer::Start();
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    server_.emplace(std::move(*started));
  }

  fs::path programDir() const { return temp_->Path() / "bin"; }
  fs::path dataDir() const { return temp_->Path() / "data"; }
  fs::path executable() const { return programDir() / "ovrin"; }

  // None, failing the test, if it does not start.
  std::unique_ptr<Updater> startUpdater(std::string publicKey = {}) {
    // The manifest URL is taken from the current server_, so a test that replaces the server must
    // do so before it calls this.
    auto provider = autoupdater::newProvider(server_->ManifestURL());
    if (!provider) {
      ADD_FAILURE() << provider.error().Message();
      return nullptr;
    }
    auto updater = Updater::Start({.currentVersion = "0.6.0",
                                   .provider = std::move(*provider),
                                   .publicKey = std::move(publicKey),
                                   .downloadDir = dataDir(),
                                   .executable = executable(),
                                   .emit = [this](std::string_view name, const json::value& data) {
                                     // An updater may send from whichever thread runs the check,
                                     // while the test reads events_ from its own.
                                     std::lock_guard lock(mu_);
                                     events_.push_back({std::string(name), data});
                                   }});
    if (!updater) {
      ADD_FAILURE() << updater.error().Message();
      return nullptr;
    }
    return std::move(*updater);
  }

  std::vector<Event> eventsNamed(std::string_view name) {
    std::lock_guard lock(mu_);
    // Copies are returned, in the order of arrival, so the caller can go through them without the
    // lock while new events come in.
    std::vector<Event> named;
    for (const auto& event : events_) {
      if (event.name == name) named.push_back(event);
    }
    return named;
  }

  std::vector<std::string> states() {
    std::vector<std::string> seen;
    // eventsNamed takes mu_ itself, and std::mutex is not recursive, so this must not be called
    // with the lock held.
    for (const auto& event : eventsNamed(kUpdateStateEvent)) seen.emplace_back(event.data.at("state").as_string());
    return seen;
  }

  // Every file under the program's and the data folder.
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(temp_->Path())) {
      // Folders are left out, so an empty data folder counts as nothing left behind. Paths are
      // relative to the temporary folder, which lets tests write them as bin/ovrin.
      if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), temp_->Path()));
    }
    return found;
  }

  // Content, mode and the list of files together: a failed update must restore or keep the program
  // and also leave no partial download or backup copy in either folder.
  void expectOldProgramInPlace() const {
    EXPECT_EQ(platform::readFile(executable()).value_or(""), kOldProgram);
    EXPECT_EQ(fs::status(executable()).permissions(), fs::perms(0755));
    EXPECT_EQ(files(), std::vector<fs::path>{"bin/ovrin"});
  }

  std::optional<test::TempDir> temp_;
  std::optional<test::UpdateServer> server_;
  std::mutex mu_;
  std::vector<Event> events_;
};

TEST_F(UpdaterTest, ACycleInstallsANewerBuildAndReportsEachStep) {
  const auto build = newBuild();
  server_->PublishRelease("0.7.0", build);
  auto updater = startUpdater();
  ASSERT_TRUE(updater);
  // Still Idle, because this test has made no check yet.
  EXPECT_EQ(updater->State(), UpdateState::Idle);

  ASSERT_TRUE(updater->CheckAndInstall(Context::Background()).has_value());
  EXPECT_EQ(updater->State(), UpdateState::Ready);
  // The whole list is compared, so a step that is missing, repeated or out of order fails here.
  EXPECT_EQ(states(),
            (std::vector<std::string>{"checking", "available", "downloading", "verifying", "installing", "ready"}));
  EXPECT_EQ(eventsNamed(kUpdateCheckingEvent).at(0).data, (json::object{{"currentVersion", "0.6.0"}}));
  EXPECT_EQ(eventsNamed(kUpdateAvailableEvent).at(0).data.at("version").as_string(), "0.7.0");
  EXPECT_EQ(eventsNamed(kUpdateAvailableEvent).at(0).data.at("fileName").as_string(), "ovrin");
  EXPECT_EQ(eventsNamed(kUpdateReadyEvent).at(0).data, (json::object{{"version", "0.7.0"}}));

  auto progress = eventsNamed(kUpdateProgressEvent);
  // Two reports are the least that can show the count growing, which is why the build must be
  // large.
  ASSERT_GE(progress.size(), 2u);
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].data.at("total").as_int64(), static_cast<std::int64_t>(build.size()));
    if (i > 0) {
      // Strictly more each time: a report that repeats the last count would be an event without
      // news.
      EXPECT_GT(progress[i].data.at("downloaded").as_int64(), progress[i - 1].data.at("downloaded").as_int64());
    }
  }
  // The last report must reach the full 307200 bytes, so a progress display ends at 100 percent.
  EXPECT_EQ(progress.back().data.at("downloaded").as_int64(), static_cast<std::int64_t>(build.size()));

  EXPECT_EQ(platform::readFile(executable()).value_or(""), build);
  EXPECT_EQ(fs::status(executable()).permissions(), fs::perms(0755));
  // Nothing beside the program, nothing left in the data folder.
  EXPECT_EQ(files(), std::vector<fs::path>{"bin/ovrin"});

  // The installed update waits for the restart; later checks leave it be.
  ASSERT_TRUE(updater->CheckAndInstall(Context::Background()).has_value());
  EXPECT_EQ(updater->State(), UpdateState::Ready);
  // Still one download after two calls: the second one ended without fetching the build again.
  EXPECT_EQ(server_->RequestCount("/download/ovrin"), 1);
}

TEST_F(UpdaterTest, NothingNewerIsUpToDate) {
  // The same version as the running one, though with different content: the version decides, and
  // an equal one is not newer.
  server_->PublishRelease("0.6.0", newBuild());
  auto updater = startUpdater();
  ASSERT_TRUE(updater);
  ASSERT_TRUE(updater->CheckAndInstall(Context::Background()).has_value());
  EXPECT_EQ(updater->State(), UpdateState::UpToDate);
  EXPECT_EQ(states(), (std::vector<std::string>{"checking", "up-to-date"}));
  EXPECT_EQ(eventsNamed(kUpdateUpToDateEvent).size(), 1u);
  EXPECT_EQ(server_->RequestCount("/download/ovrin"), 0);
  expectOldProgramInPlace();
}

struct Refusal {
  const char* name;
  // Prepares the server for the case. It runs before the updater starts.
  std::function<void(test::UpdateServer&)> publish;
  std::string message;  // the start of it
  // Whether the file is asked for before the refusal. Faults that the manifest shows by itself
  // must be found without a download.
  bool downloads;
};

TEST_F(UpdaterTest, ARefusedReleaseEndsInErrorAndChangesNothing) {
  const auto build = newBuild();
  const Refusal cases[] = {
      {"digest of another file",
       [&](test::UpdateServer& s) {
         s.PublishRelease("0.7.0", build, {{"sha256", sha256Hex("another build")}});
       },
       "verify update: the download's sha256 is " + sha256Hex(build) + ", the release's is " +
           sha256Hex("another build"),
       true},
      {"short download",
       [&](test::UpdateServer& s) {
         s.PublishRelease("0.7.0", build);
         // Replaced after publishing, so the manifest still holds the digest of the whole build
         // while the server sends its first 153600 bytes.
         s.ServeFile("/download/ovrin", build.substr(0, build.size() / 2));
       },
       "verify update: the download's sha256 is " + sha256Hex(build.substr(0, build.size() / 2)), true},
      {"bad digest", [&](test::UpdateServer& s) { s.PublishRelease("0.7.0", build, {{"sha256", "abc"}}); },
       "autoupdater: bad sha256 for linux/amd64: ", false},
      {"no artifact for this platform",
       [&](test::UpdateServer& s) {
         s.PublishManifest(test::manifestJSON("0.7.0", "windows/amd64", {{"url", s.URL("/download/ovrin")}}));
       },
       "autoupdater: manifest 0.7.0 has no artifact for linux/amd64", false},
      {"schema 2",
       [&](test::UpdateServer& s) {
         // Has no artifact fields at all, yet the error is about the schema, so the schema is
         // checked first.
         auto manifest = test::manifestJSON("0.7.0", test::kThisPlatform, {});
         manifest["schema"] = 2;
         s.PublishManifest(manifest);
       },
       "autoupdater: unsupported manifest schema 2 (build supports 1)", false},
      {"file gone",
       [&](test::UpdateServer& s) {
         // A valid manifest whose URL leads to a path where nothing is served.
         s.PublishManifest(test::manifestJSON(
             "0.7.0", test::kThisPlatform, {{"url", s.URL("/download/gone")}, {"sha256", sha256Hex(build)}}));
       },
       "autoupdater: download HTTP 404", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts with no files and with request counts at zero, which the
    // check on downloads relies on.
    auto started = test::UpdateServer::Start();
    ASSERT_TRUE(started.has_value());
    server_.emplace(std::move(*started));
    c.publish(*server_);
    auto updater = startUpdater();
    ASSERT_TRUE(updater);

    auto checked = updater->CheckAndInstall(Context::Background());
    EXPECT_TRUE(errorText(checked).starts_with(c.message)) << errorText(checked);
    EXPECT_EQ(updater->State(), UpdateState::Error);
    // events_ still holds the errors of earlier cases, so the last one is the one that belongs to
    // this case.
    auto errors = eventsNamed(kUpdateErrorEvent);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().data.at("message").as_string(), errorText(checked));
    // The two counts are added, then compared with zero, and the outcome must equal c.downloads.
    // Adding them covers the one case that uses the other path.
    EXPECT_EQ(server_->RequestCount("/download/ovrin") + server_->RequestCount("/download/gone") > 0, c.downloads);
    // The program is not written anew between cases, so it must have survived all the refusals so
    // far.
    expectOldProgramInPlace();
  }
}

// Takes from this thread the power to write where file permissions forbid
// it, while it lives, so a test run as root meets a read-only folder as
// anyone else does.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    // Saves the current sets first, because the destructor has to put back exactly these.
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // CAP_DAC_OVERRIDE is number 1, so its bit is 1 << 1 = 2 in the first of the two words. It is
    // cleared from the effective set alone; while it stays in the permitted set, the destructor
    // may raise it again.
    reduced[0].effective &= ~(1U << CAP_DAC_OVERRIDE);
    syscall(SYS_capset, &header_, reduced);
  }
  ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

 private:
  // Version 3 splits the capabilities over two 32-bit elements, hence the arrays of two. A pid of
  // 0 means the calling thread, so the object must be destroyed on the thread that made it.
  __user_cap_header_struct header_{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct saved_[2] = {};
};

// A system installation: the program's folder is not the user's.
TEST_F(UpdaterTest, AFolderItMayNotWriteLeavesTheUpdateToThePackageWithoutDownloading) {
  server_->PublishRelease("0.7.0", newBuild());
  auto updater = startUpdater();
  ASSERT_TRUE(updater);
  // Read and search without write. Replacing a file needs write permission on its folder, so this
  // is enough to rule out an update in place.
  fs::permissions(programDir(), fs::perms(0555));
  // Declared outside the block so the result outlives the guard; the capability is back before the
  // permissions are changed and the checks run.
  Status checked;
  {
    WithoutPermissionOverride asAnyone;
    checked = updater->CheckAndInstall(Context::Background());
  }
  // Without write permission on the folder, the file in it could not be removed when the temporary
  // folder is cleaned up.
  fs::permissions(programDir(), fs::perms::owner_all);
  EXPECT_EQ(errorText(checked),
            fmt::format("Ovrin 0.7.0 is available, but this copy cannot replace itself: {} is not writable, as for an "
                        "installation from a package. Install the new version's package instead (apt install "
                        "./ovrin_VERSION_amd64.deb).",
                        programDir().string()));
  EXPECT_EQ(updater->State(), UpdateState::ByPackage);
  // Stops after "available": the state goes to by-package with no downloading step, and an error
  // event still carries the text for the user.
  EXPECT_EQ(states(), (std::vector<std::string>{"checking", "available", "by-package"}));
  auto errors = eventsNamed(kUpdateErrorEvent);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].data.at("message").as_string(), errorText(checked));
  EXPECT_EQ(server_->RequestCount("/download/ovrin"), 0);
  expectOldProgramInPlace();
}

struct Signing {
  const char* name;
  // Gets the publisher's key and the build, and returns the text for the manifest's signature
  // field.
  std::function<std::string(const SigningKey& publisher, const std::string& build)> signature;
  std::string message;  // none when the release is installed
};

TEST_F(UpdaterTest, WithAPublicKeyOnlyAGoodSignatureInstalls) {
  const auto build = newBuild();
  const SigningKey publisher;
  // One good signature, then one wrong thing at a time: the key, the version, the file, the
  // encoding. An absent signature has its own message, so it is not confused with a bad one.
  const Signing cases[] = {
      {"signed by the publisher",
       [](const SigningKey& key, const std::string& content) { return key.Sign(releaseText("0.7.0", content)); }, ""},
      {"signed by someone else",
       [](const SigningKey&, const std::string& content) { return SigningKey().Sign(releaseText("0.7.0", content)); },
       "verify update: release 0.7.0 has a bad signature"},
      {"the signature of another version",
       [](const SigningKey& key, const std::string& content) { return key.Sign(releaseText("0.6.5", content)); },
       "verify update: release 0.7.0 has a bad signature"},
      {"the signature of another file",
       [](const SigningKey& key, const std::string&) { return key.Sign(releaseText("0.7.0", "another build")); },
       "verify update: release 0.7.0 has a bad signature"},
      {"not base64", [](const SigningKey&, const std::string&) { return std::string("%%%%"); },
       "verify update: release 0.7.0 has a bad signature"},
      {"no signature", [](const SigningKey&, const std::string&) { return std::string(); },
       "verify update: release 0.7.0 is not signed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case installs the new build, so the old program has to be written back before the
    // next one.
    ASSERT_TRUE(platform::writeFileAtomic(executable(), kOldProgram, fs::perms(0755)).has_value());
    server_->PublishRelease("0.7.0", build, {{"signature", c.signature(publisher, build)}});
    auto updater = startUpdater(publisher.PublicKey());
    ASSERT_TRUE(updater);

    auto checked = updater->CheckAndInstall(Context::Background());
    if (c.message.empty()) {
      EXPECT_TRUE(checked.has_value()) << errorText(checked);
      EXPECT_EQ(updater->State(), UpdateState::Ready);
      EXPECT_EQ(platform::readFile(executable()).value_or(""), build);
    } else {
      // Compared in full, unlike the refusals above, since these messages contain nothing that
      // varies.
      EXPECT_EQ(errorText(checked), c.message);
      expectOldProgramInPlace();
    }
  }
}

TEST_F(UpdaterTest, AKeyThatIsNotAnEd25519PublicKeyFailsTheStart) {
  auto provider = autoupdater::newProvider(server_->ManifestURL());
  ASSERT_TRUE(provider.has_value());
  // Text that is not base64, then 9 bytes, then 33. The last encodes to 44 characters just as 32
  // bytes do, so the length of the text is not enough and the decoded bytes must be counted.
  for (const auto& key : std::vector<std::string>{"not base64!", base64("too short"), base64(std::string(33, 'k'))}) {
    // The provider is copied for each round; moving it would leave nothing for the next key.
    auto updater = Updater::Start({.provider = *provider, .publicKey = key, .executable = executable()});
    EXPECT_EQ(errorText(updater), "the release key is not the base64 of a 32-byte Ed25519 public key") << key;
  }
}

TEST_F(UpdaterTest, ARestartWhoseExecFailsPutsTheRunningProgramBack) {
  auto updater = startUpdater();
  ASSERT_TRUE(updater);
  // Before any install, Restart must return an error and not exec the program that is already
  // there.
  EXPECT_EQ(errorText(updater->Restart()), "no update is ready to restart into");

  // Neither an ELF file nor a script with an interpreter line, so exec refuses it. It installs all
  // the same, because without a public key the matching digest is enough.
  server_->PublishRelease("0.7.0", "not a program\n");
  ASSERT_TRUE(updater->CheckAndInstall(Context::Background()).has_value());
  ASSERT_EQ(updater->State(), UpdateState::Ready);
  auto restarted = updater->Restart();
  EXPECT_EQ(errorText(restarted),
            fmt::format("restart into the update: exec {}: Exec format error", executable().string()));
  // What comes back is the image of the running process, here the test binary, and not the shell
  // script that lay at this path before the update.
  auto running = platform::readFile(platform::runningImage());
  ASSERT_TRUE(running.has_value());
  // Compared inside EXPECT_TRUE so that a failure does not print two whole binaries.
  EXPECT_TRUE(platform::readFile(executable()).value_or("") == *running);
  EXPECT_EQ(fs::status(executable()).permissions(), fs::perms(0755));
}

// Counts checks and how many run at once; there is never anything newer.
class CountingProvider : public UpdateProvider {
 public:
  std::string Name() const override { return "counting"; }
  Result<std::optional<Release>> Check(const Context& ctx, const CheckRequest&) const override {
    int now = ++running;
    // Raises the maximum to now without a lock. If another thread changed it first, the exchange
    // fails and loads the new value into seen: with now 2 and seen turned into 3, the loop ends
    // and the 3 stays.
    int seen = mostAtOnce.load();
    while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
    }
    (void)ctx.Sleep(2ms);
    // Lowered after the short sleep above, which keeps a check running long enough for a second
    // one to be noticed if it overlapped.
    --running;
    ++checks;
    return std::nullopt;
  }
  Status Download(const Context&, const Release&, const DownloadWriter&, const DownloadProgress&) const override {
    // Not expected to run, because Check finds no release; an error here would show in the final
    // state.
    return fail("nothing to download");
  }

  // Mutable because Check is const, and atomic because the periodic check, the callers and the
  // test itself use them from different threads.
  mutable std::atomic<int> checks = 0;
  mutable std::atomic<int> running = 0;
  mutable std::atomic<int> mostAtOnce = 0;
};

TEST_F(UpdaterTest, ChecksRepeatAtTheIntervalAndNeverOverlap) {
  auto provider = std::make_shared<CountingProvider>();
  // The interval of 1 ms is shorter than the 2 ms a check sleeps, so the next check falls due
  // while one is still running.
  auto updater = Updater::Start(
      {.provider = provider, .checkInterval = 1ms, .downloadDir = dataDir(), .executable = executable()});
  ASSERT_TRUE(updater.has_value()) << updater.error().Message();
  // The periodic check alone.
  ASSERT_TRUE(test::waitUntil([&] { return provider->checks >= 3; }, 60s));
  {
    // Four threads make 20 calls each, 80 in all, against the periodic check. A jthread joins when
    // destroyed, so the end of this block waits for all callers before Stop is called.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) {
      callers.emplace_back([&] {
        for (int round = 0; round < 20; ++round) (void)(*updater)->CheckAndInstall(Context::Background());
      });
    }
  }
  (*updater)->Stop();
  // Exactly 1: checks did run, and no two of them at the same time, whether periodic or called.
  EXPECT_EQ(provider->mostAtOnce, 1);
  EXPECT_EQ((*updater)->State(), UpdateState::UpToDate);
}

}  // namespace
}  // namespace ovrin::shell
