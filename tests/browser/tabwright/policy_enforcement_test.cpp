#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "browser/tabwright/snapshot_ids.h"
#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;

// Every path kinds.html asks the target origin for, each a kind of request.
constexpr std::string_view kKindPaths[] = {
    "/kinds/script.js", "/kinds/style.css",  "/kinds/image.png", "/kinds/font.woff2",  "/kinds/fetch",
    "/kinds/xhr",       "/kinds/beacon",     "/kinds/redirected", "/kinds/frame",      "/kinds/frame-websocket",
    "/kinds/worker",    "/kinds/worker-websocket", "/kinds/websocket", "/kinds/event-source", "/kinds/preload",
    "/kinds/prefetch",  "/kinds/iframe",     "/kinds/form",       "/kinds/ping"};

// Pages served on 127.0.0.1 ask a second server for things; that server,
// reached as localhost, is the one the policies deny, and it counts what
// arrives: a denied request must never get there.
class PolicyEnforcementTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    auto started = FixtureServer::Start();
    ASSERT_TRUE(started) << started.error().Message();
    target_.emplace(std::move(*started));
    server().AddRoute("/redirect", [](const HTTPRequest& request) {
      auto to = boost::urls::parse_origin_form(request.target)->params().find("to");
      return HTTPResponse{.status = 302, .headers = {{"Location", std::string((*to).value)}}};
    });
  }
  void TearDown() override {
    if (target_) target_->Stop();
    TabwrightTest::TearDown();
  }

  std::string denied() const { return fmt::format("http://localhost:{}", target_->Port()); }
  std::string allowed() const { return fmt::format("http://127.0.0.1:{}", target_->Port()); }
  std::string page(std::string_view path, const std::string& target) {
    return url(fmt::format("{}?target={}", path, target));
  }
  int arrived(std::string_view path) const { return target_->RequestCount(path); }
  // The value of js, or the error of the evaluation.
  std::string outcome(const browser::TabPtr& tab, std::string_view js) {
    auto value = mcp::eval(ctx(), *tab, js);
    return value ? value->desc : value.error().Message();
  }
  std::string blocked(std::string_view method, std::string_view path, std::string_view rule = "host=localhost:*") {
    return fmt::format("request blocked by policy: {} {}{} (rule: {})", method, denied(), path, rule);
  }

  void enforce(std::string_view yaml) { enforce(browser(), yaml); }
  void enforce(browser::Browser& on, std::string_view yaml) {
    auto policy = policy::parsePolicy(yaml, "reading policy");
    ASSERT_TRUE(policy) << policy.error().Message();
    ASSERT_TRUE(policy->Validate());
    ASSERT_TRUE(on.ReloadPolicy(std::make_shared<const policy::Policy>(*std::move(policy))));
  }

  // Loads kinds.html aimed at target and waits until every request settled;
  // the load's own outcome is the policy's business.
  void runKinds(const browser::TabPtr& tab, const std::string& target) {
    (void)tab->Open(ctx(), page("/policy/kinds.html", target));
    EXPECT_TRUE(waitUntil([&] { return outcome(tab, "document.title") == "done"; }, 20s));
  }

  std::optional<FixtureServer> target_;
};

// The star stands in for the port, which is not known until the server runs, and so the text can
// be a constant.
constexpr std::string_view kDenyLocalhost = "network:\n  deny:\n    - host: 'localhost:*'\n";

TEST_F(PolicyEnforcementTest, NoKindOfRequestReachesADeniedHostAndAllReachAnAllowedOne) {
  enforce(kDenyLocalhost);
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  runKinds(tab, denied());
  for (auto path : kKindPaths) EXPECT_EQ(arrived(path), 0) << path;

  runKinds(tab, allowed());
  for (auto path : kKindPaths) {
    EXPECT_TRUE(waitUntil([&] { return arrived(path) >= 1; }, 10s)) << path;
  }
}

TEST_F(PolicyEnforcementTest, AnActionFailsWithTheLastRequestBlockedWhileItRan) {
  enforce(kDenyLocalhost);
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);

  EXPECT_EQ(test::errorText(tab->Open(ctx(), denied() + "/kinds/page")), blocked("GET", "/kinds/page"));

  auto reopened = tab->Open(ctx(), page("/policy/actions.html", denied()));
  ASSERT_TRUE(reopened) << reopened.error().Message();
  auto clicked = mcp::click(ctx(), *tab, idOf(snapshot(tab), R"(button "Load two")"));
  EXPECT_EQ(test::errorText(clicked), blocked("GET", "/kinds/second.js"));
  EXPECT_EQ(test::errorText(mcp::click(ctx(), *tab, idOf(snapshot(tab), R"(link "Away")"))), blocked("GET", "/kinds/away"));
  // A WebSocket handshake, which the browser fails before it leaves, is
  // reported like any other request.
  ASSERT_TRUE(tab->Open(ctx(), page("/policy/actions.html", denied())));
  EXPECT_EQ(outcome(tab, "socket('/kinds/socket')"),
            fmt::format("request blocked by policy: GET ws://localhost:{}/kinds/socket (rule: host=localhost:*)", target_->Port()));
  // The next action starts with an empty slot.
  EXPECT_TRUE(mcp::scroll(ctx(), *tab, 10));
  for (auto path : {"/kinds/page", "/kinds/first.js", "/kinds/second.js", "/kinds/away", "/kinds/socket"}) {
    EXPECT_EQ(arrived(path), 0) << path;
  }
}

// The error page of a blocked open may load after the next open has begun:
// its load must not pass for that page sending itself on, which held the
// open until its deadline in a few tries of a hundred.
TEST_F(PolicyEnforcementTest, AnOpenRightAfterABlockedOneLoadsItsPage) {
  enforce(kDenyLocalhost);
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);
  for (int attempt = 0; attempt < 30; ++attempt) {
    EXPECT_EQ(test::errorText(tab->Open(ctx(), denied() + "/kinds/page")), blocked("GET", "/kinds/page"));
    auto step = withTimeout(ctx(), 10s);
    auto reopened = tab->Open(step.ctx, page("/policy/actions.html", allowed()));
    ASSERT_TRUE(reopened) << "attempt " << attempt << ": " << reopened.error().Message();
  }
}

// A page that leaves for a denied host as it loads never loads itself: the
// open ends with the block once the failed navigation's error page is there,
// and a page that leaves for an allowed one ends on that one.
TEST_F(PolicyEnforcementTest, AnOpenWhosePageLeavesAsItLoadsEndsWithTheBlock) {
  enforce(kDenyLocalhost);
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  const struct {
    std::string_view page, method, path;
  } cases[] = {{"/policy/leaves_while_loading.html", "GET", "/kinds/left"},
               {"/policy/leaves_on_load.html", "GET", "/kinds/left"},
               {"/policy/submits_itself.html", "POST", "/kinds/form"},
               {"/policy/pings_while_leaving.html", "POST", "/kinds/ping"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // A bound well past any load here, so that a wait that never ends shows
    // as the deadline instead of the block.
    auto step = withTimeout(ctx(), 30s);
    auto opened = tab->Open(step.ctx, page(c.page, denied()));
    ASSERT_FALSE(opened);
    EXPECT_FALSE(is<DeadlineExceeded>(opened.error())) << opened.error().Message();
    EXPECT_TRUE(is<browser::Blocked>(opened.error())) << opened.error().Message();
    EXPECT_EQ(opened.error().Message(), blocked(c.method, c.path));
    EXPECT_EQ(arrived(c.path), 0);
  }
  auto step = withTimeout(ctx(), 30s);
  auto onwards = tab->Open(step.ctx, url(fmt::format("/policy/leaves_while_loading.html?target={}", url(""))));
  ASSERT_TRUE(onwards) << onwards.error().Message();
  EXPECT_EQ(tab->PageURL(ctx()), url("/kinds/left"));
}

// A browser older than the command that fails handshakes answers that it
// does not know it: the tab's requests are judged all the same.
TEST_F(PolicyEnforcementTest, ABrowserThatCannotFailHandshakesStillHasItsRequestsJudged) {
  auto started = startRelay();
  ASSERT_TRUE(started);
  auto& relay = *started;
  relay.Refuse("Network.emulateNetworkConditionsByRule");
  auto relayed = relayedBrowser(relay);
  enforce(*relayed, kDenyLocalhost);
  auto opened = relayed->OpenTab(ctx(), page("/policy/actions.html", denied()));
  ASSERT_TRUE(opened) << opened.error().Message();
  const auto& tab = opened->first;

  EXPECT_EQ(test::errorText(tab->Open(ctx(), denied() + "/kinds/page")), blocked("GET", "/kinds/page"));
  EXPECT_EQ(arrived("/kinds/page"), 0);
  EXPECT_TRUE(std::ranges::any_of(relay.Commands(), [](const RelayedCommand& command) {
    return command.method == "Network.emulateNetworkConditionsByRule";
  }));
  ASSERT_TRUE(tab->Open(ctx(), page("/policy/actions.html", allowed())));
}

TEST_F(PolicyEnforcementTest, AFrameFromAnotherSiteIsHeldToItsTabsPolicy) {
  enforce(fmt::format("network:\n  deny:\n    - host: 'localhost:{}'\n", target_->Port()));
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  // The frame's site (localhost) is not the page's (127.0.0.1): the browser
  // renders it in a process of its own, out of reach of the page's session.
  auto addFrame = [&](const std::string& target) {
    auto frame = fmt::format("http://localhost:{}/policy/frame.html?target={}", server().Port(), target);
    return outcome(tab, fmt::format(R"(new Promise(done => {{
        addEventListener('message', event => {{ if (event.data === 'frame done') done('frame done'); }});
        document.body.appendChild(Object.assign(document.createElement('iframe'), {{src: '{}'}}));
      }}))",
                                    frame));
  };
  // The frame's fetch and WebSocket are blocked at about the same moment:
  // either may be the last block of the action.
  const auto rule = fmt::format("host=localhost:{}", target_->Port());
  const auto socket = fmt::format("request blocked by policy: GET ws://localhost:{}/kinds/frame-websocket (rule: {})",
                                  target_->Port(), rule);
  EXPECT_THAT(addFrame(denied()), ::testing::AnyOf(blocked("GET", "/kinds/frame", rule), socket));
  EXPECT_FALSE(tab->Frames().Sessions().empty());
  EXPECT_EQ(arrived("/kinds/frame"), 0);

  EXPECT_EQ(arrived("/kinds/frame-websocket"), 0);

  EXPECT_EQ(addFrame(allowed()), "frame done");
  EXPECT_EQ(arrived("/kinds/frame"), 1);
  EXPECT_EQ(arrived("/kinds/frame-websocket"), 1);
}

TEST_F(PolicyEnforcementTest, PopupsAndWorkersOfATabAreHeldToItsPolicy) {
  enforce(kDenyLocalhost);
  auto tab = open(fmt::format("/policy/opener.html?target={}", denied()));
  ASSERT_TRUE(tab);
  const auto opener = snapshot(tab);
  // The popup is attached before it runs, so even its first request is judged.
  ASSERT_TRUE(mcp::click(ctx(), *tab, idOf(opener, R"(button "Open popup")")));
  ASSERT_TRUE(mcp::click(ctx(), *tab, idOf(opener, R"(button "Open away")")));
  auto linked = mcp::click(ctx(), *tab, idOf(opener, R"(link "Link away")"));
  ASSERT_TRUE(linked) << linked.error().Message();
  EXPECT_THAT(linked->report, ::testing::HasSubstr("opened tab "));
  auto popup = [&](std::string_view title) -> std::optional<browser::TabInfo> {
    auto tabs = browser().Tabs(ctx());
    if (!tabs) return std::nullopt;
    for (const auto& info : *tabs) {
      if (info.title == title) return info;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return popup("Popup done").has_value(); }, 20s));
  EXPECT_TRUE(popup("Popup done")->attached);
  EXPECT_EQ(arrived("/kinds/popup"), 0);
  EXPECT_EQ(arrived("/kinds/popup-page"), 0);
  EXPECT_EQ(arrived("/kinds/popup-link"), 0);
  auto listed = browser().Tab(ctx(), popup("Popup done")->prefix);
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(outcome(*listed, "document.title"), "Popup done");

  EXPECT_EQ(outcome(tab, "serviceWorkerDone()"), "service worker done");
  EXPECT_EQ(arrived("/kinds/service-worker"), 0);
  EXPECT_EQ(outcome(tab, "sharedWorkerDone()"), "shared worker done");
  EXPECT_EQ(arrived("/kinds/shared-worker"), 0);
  EXPECT_EQ(arrived("/kinds/shared-worker-websocket"), 0);

  // The same requests to an allowed host arrive: the ones above were made.
  ASSERT_TRUE(tab->Open(ctx(), page("/policy/opener.html", allowed())));
  const auto openerAllowed = snapshot(tab);
  ASSERT_TRUE(mcp::click(ctx(), *tab, idOf(openerAllowed, R"(button "Open popup")")));
  ASSERT_TRUE(mcp::click(ctx(), *tab, idOf(openerAllowed, R"(link "Link away")")));
  EXPECT_EQ(outcome(tab, "serviceWorkerDone()"), "service worker done");
  EXPECT_EQ(outcome(tab, "sharedWorkerDone()"), "shared worker done");
  EXPECT_TRUE(waitUntil([&] { return arrived("/kinds/popup") == 1; }, 20s));
  EXPECT_TRUE(waitUntil([&] { return arrived("/kinds/popup-link") == 1; }, 20s));
  EXPECT_EQ(arrived("/kinds/service-worker"), 1);
  EXPECT_EQ(arrived("/kinds/shared-worker"), 1);
  EXPECT_EQ(arrived("/kinds/shared-worker-websocket"), 1);
}

TEST_F(PolicyEnforcementTest, AnAllowRuleLetsMatchingRequestsThroughADeny) {
  enforce(
      "network:\n"
      "  deny:\n"
      "    - host: 'localhost:*'\n"
      "  allow:\n"
      "    - method: POST\n"
      "      host: 'localhost:*'\n"
      "      body: keep\n");
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);
  EXPECT_EQ(outcome(tab, "post('keep this')"), "sent");
  EXPECT_EQ(outcome(tab, "post('drop this')"), blocked("POST", "/kinds/post"));
  EXPECT_EQ(outcome(tab, "fetch(`${target}/kinds/fetch`)"), blocked("GET", "/kinds/fetch"));
  EXPECT_EQ(arrived("/kinds/post"), 1);
  EXPECT_EQ(arrived("/kinds/fetch"), 0);

  // A form the page posts is judged by its body too.
  auto send = [&](std::string_view note) {
    auto page = snapshot(tab);
    EXPECT_TRUE(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Note")"), note));
    return mcp::click(ctx(), *tab, idOf(page, R"(button "Send")"));
  };
  EXPECT_EQ(test::errorText(send("drop")), blocked("POST", "/kinds/form"));
  EXPECT_EQ(arrived("/kinds/form"), 0);
  ASSERT_TRUE(tab->Open(ctx(), page("/policy/actions.html", denied())));  // away from the error page
  // The page it leads to may fetch what the policy denies (its icon), so
  // only the form's arrival counts here.
  (void)send("keep");
  EXPECT_EQ(arrived("/kinds/form"), 1);
}

// Bodies the browser hands over in pieces (large or binary ones) are
// judged whole; a request that cannot be judged at all does not leave.
TEST_F(PolicyEnforcementTest, LargeAndBinaryBodiesAreJudgedAndWhatCannotBeJudgedIsBlocked) {
  enforce(
      "network:\n"
      "  deny:\n"
      "    - host: 'localhost:*'\n"
      "  allow:\n"
      "    - method: GET\n"
      "      host: 'localhost:*'\n"
      "    - method: POST\n"
      "      host: 'localhost:*'\n"
      "      body: keep\n");
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);
  struct Case {
    int size;
    std::string_view marker;
    bool binary;
    bool sent;
  };
  const Case cases[] = {
      {1 << 20, "keep", false, true}, {1 << 20, "drop", false, false}, {4096, "keep", true, true}, {4096, "drop", true, false}};
  int sent = 0;
  for (const auto& c : cases) {
    auto js = fmt::format("postBytes({}, '{}', {})", c.size, c.marker, c.binary);
    EXPECT_EQ(outcome(tab, js), c.sent ? "sent" : blocked("POST", "/kinds/post", "host=localhost:*")) << js;
    sent += c.sent ? 1 : 0;
  }
  EXPECT_EQ(arrived("/kinds/post"), sent);

  // The browser leaves '|' as it is in a query, where no URL parser takes it:
  // the request's URL cannot be read, so it is blocked though its GET is allowed.
  EXPECT_EQ(outcome(tab, "fetch(`${target}/kinds/fetch?a|b`, {mode: 'no-cors'}).then(() => 'sent', () => 'failed')"),
            fmt::format("request blocked by policy: GET {}/kinds/fetch?a|b (rule: request cannot be judged)", denied()));
  EXPECT_EQ(outcome(tab, "fetch(`${target}/kinds/fetch?a`, {mode: 'no-cors'}).then(() => 'sent', () => 'failed')"), "sent");
  EXPECT_EQ(arrived("/kinds/fetch"), 1);
}

TEST_F(PolicyEnforcementTest, ASharedWorkerRunningWhenThePolicyChangesIsHeldToTheNewOne) {
  enforce("network:\n  deny:\n    - host: 'elsewhere.example'\n");
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);
  EXPECT_EQ(outcome(tab, "sharedFetch('/kinds/shared-worker')"), "sent");
  enforce(kDenyLocalhost);
  EXPECT_EQ(outcome(tab, "sharedFetch('/kinds/shared-worker')"), "failed");
  EXPECT_EQ(arrived("/kinds/shared-worker"), 1);
  ASSERT_TRUE(browser().ReloadPolicy(nullptr));
  EXPECT_EQ(outcome(tab, "sharedFetch('/kinds/shared-worker')"), "sent");
  EXPECT_EQ(arrived("/kinds/shared-worker"), 2);
}

TEST_F(PolicyEnforcementTest, APopupOfAFrameFromAnotherSiteIsHeldToItsTabsPolicy) {
  enforce(fmt::format("network:\n  deny:\n    - host: 'localhost:{}'\n", target_->Port()));
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto frame = fmt::format("http://localhost:{}/policy/frame_opener.html?target={}", server().Port(), denied());
  ASSERT_EQ(outcome(tab, fmt::format(R"(new Promise(done => {{
      const iframe = Object.assign(document.createElement('iframe'), {{src: '{}'}});
      iframe.onload = () => done('loaded');
      document.body.appendChild(iframe);
    }}))",
                                     frame)),
            "loaded");
  ASSERT_TRUE(waitUntil([&] { return snapshot(tab).find("Open from frame") != std::string::npos; }, 10s));
  auto clicked = mcp::click(ctx(), *tab, idOf(snapshot(tab), R"(button "Open from frame")"));
  ASSERT_TRUE(clicked) << clicked.error().Message();
  // Opened by the frame, the tab is the click's all the same.
  EXPECT_THAT(clicked->report, ::testing::HasSubstr("opened tab "));
  auto popup = [&]() -> std::optional<browser::TabInfo> {
    auto tabs = browser().Tabs(ctx());
    if (!tabs) return std::nullopt;
    for (const auto& info : *tabs) {
      if (info.title == "Popup done") return info;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }, 20s));
  EXPECT_TRUE(popup()->attached);
  EXPECT_EQ(arrived("/kinds/popup"), 0);
}

// The target server plays one of Ovrin's own: whatever the policy allows,
// no request of an attached tab reaches it, nor a file of the data folder.
TEST_F(PolicyEnforcementTest, OvrinsOwnPortsAndFilesAreKeptFromAttachedTabsWhateverThePolicy) {
  auto files = TempDir::Create("own-files");
  ASSERT_TRUE(files) << files.error().Message();
  const auto data = files->Path() / "data";
  std::filesystem::create_directories(data);
  constexpr std::string_view kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  for (const auto& dir : {files->Path(), data}) std::ofstream(dir / "dot.gif", std::ios::binary) << kGif;
  std::ofstream(files->Path() / "page.html") << "<!doctype html><title>Files</title>";
  browser().SetOwnSurface(std::make_shared<const browser::OwnSurface>(
      std::vector<std::uint16_t>{static_cast<std::uint16_t>(target_->Port())}, data));
  const auto own = fmt::format("http://127.0.0.1:{}", target_->Port());
  const auto refused = [&](std::string_view method, std::string_view url) {
    return fmt::format("request blocked by policy: {} {} (rule: Ovrin's own pages are not for agents)", method, url);
  };
  for (auto yaml : {"", "network:\n  allow:\n    - host: '*'\n"}) {
    if (*yaml != '\0') enforce(yaml);
    auto tab = open(fmt::format("/policy/actions.html?target={}", own));
    ASSERT_TRUE(tab);
    EXPECT_EQ(outcome(tab, "fetch(`${target}/kinds/fetch`).then(() => 'sent', () => 'failed')"),
              refused("GET", own + "/kinds/fetch"));
    EXPECT_EQ(outcome(tab, "socket('/kinds/socket')"), refused("GET", fmt::format("ws://127.0.0.1:{}/kinds/socket", target_->Port())));
    EXPECT_EQ(outcome(tab, R"(new Promise(done => {
        const iframe = Object.assign(document.createElement('iframe'), {src: `${target}/kinds/iframe`});
        iframe.onload = () => done('loaded');
        document.body.appendChild(iframe);
      }))"),
              refused("GET", own + "/kinds/iframe"));
    // The page sends itself there (and the tab is no agent's from then on).
    EXPECT_FALSE(mcp::click(ctx(), *tab, idOf(snapshot(tab), R"(link "Away")")));
    tab = open("/tabwright/page.html");
    ASSERT_TRUE(tab);
    for (auto path : {"/kinds/fetch", "/kinds/socket", "/kinds/iframe", "/kinds/away"}) EXPECT_EQ(arrived(path), 0) << path;

    // A file page may show files beside it, not the data folder's.
    auto filePage = fmt::format(R"({{"url": "file://{}"}})", (files->Path() / "page.html").string());
    auto went = tab->CDP(ctx(), "Page.navigate", filePage);
    ASSERT_TRUE(went) << went.error().Message();
    ASSERT_TRUE(waitUntil([&] { return outcome(tab, "document.title") == "Files"; }, 10s));
    auto image = [&](const std::filesystem::path& file) {
      return outcome(tab, fmt::format(R"(new Promise(done => {{
          const image = Object.assign(new Image(), {{src: 'file://{}'}});
          image.onload = () => done('loaded');
          image.onerror = () => done('failed');
        }}))",
                                      file.string()));
    };
    EXPECT_EQ(image(files->Path() / "dot.gif"), "loaded");
    EXPECT_EQ(image(data / "dot.gif"), refused("GET", "file://" + (data / "dot.gif").string()));
  }
}

TEST_F(PolicyEnforcementTest, ADenyAllWithAnAllowListLetsOnlyTheListedHosts) {
  enforce(fmt::format("network:\n  allow:\n    - host: '127.0.0.1:{}'\n", server().Port()));
  auto tab = open(fmt::format("/policy/actions.html?target={}", allowed()));
  ASSERT_TRUE(tab);
  EXPECT_EQ(outcome(tab, "post('x')"),
            fmt::format("request blocked by policy: POST {}/kinds/post (rule: deny all)", allowed()));
  EXPECT_EQ(arrived("/kinds/post"), 0);
}

TEST_F(PolicyEnforcementTest, ReloadingWithNoPolicyLetsEverythingThroughOnTabsAlreadyAttached) {
  enforce(kDenyLocalhost);
  auto tab = open(fmt::format("/policy/actions.html?target={}", denied()));
  ASSERT_TRUE(tab);
  EXPECT_EQ(outcome(tab, "post('x')"), blocked("POST", "/kinds/post"));
  // A null policy means no restrictions. The tab was opened under the old policy and is not
  // reloaded, so the same script going from blocked to sent shows that the change reaches it.
  ASSERT_TRUE(browser().ReloadPolicy(nullptr));
  EXPECT_EQ(outcome(tab, "post('x')"), "sent");
  // One arrival from two posts: the first was stopped before it got to the server.
  EXPECT_EQ(arrived("/kinds/post"), 1);
}

}  // namespace
}  // namespace ovrin::test
