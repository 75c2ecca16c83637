#include "tabwright/browser/tab/tab.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/connection_errors.h"

namespace ovrin::browser {

namespace json = boost::json;

Tab::Tab(std::string target_id, devtools::Page page, std::shared_ptr<const config::ConfigStore> settings)
    : target_id_(std::move(target_id)),
      page_(std::move(page)),
      settings_(std::move(settings)),
      worker_(with_cancel(Context::background())) {
  // Waiters for the queue or an answer also wake when the tab closes.
  wake_on_close_ = worker_.ctx.on_done([this] {
    { std::lock_guard lock(mu_); }
    changed_.notify_all();
  });
}

// Operations refer to their tab without owning it, so the last owner is
// never the worker itself and the join below cannot be a self-join.
Tab::~Tab() { worker_.cancel(); }

void Tab::start() {
  thread_ = std::jthread([this] { run(); });
}

std::string Tab::ID() const { return ascii_lower(std::string_view(target_id_).substr(0, 7)); }

void Tab::run() {
  while (auto job = next_job()) {
    if (auto err = job->ctx.err()) {
      answer(*job, fail(*err));
      continue;
    }
    if (worker_.ctx.done()) {
      answer(*job, fail(ErrTabClosed()));
      break;
    }
    answer(*job, run_job(*job));
  }
  {
    std::lock_guard lock(mu_);
    exited_ = true;
  }
  changed_.notify_all();
}

// The queued job, or none once the worker is told to stop. Jobs still queued
// then are not answered: their callers see the tab closing.
std::optional<Tab::Job> Tab::next_job() {
  std::unique_lock lock(mu_);
  if (!worker_.ctx.wait(lock, changed_, [&] { return queued_.has_value(); })) return std::nullopt;
  auto job = std::move(queued_);
  queued_.reset();
  changed_.notify_all();
  return job;
}

// A blocked request seen while the operation ran overrides its outcome, but
// the operation's text stays.
Result<std::string> Tab::run_job(const Job& job) {
  clearPolicyErr();
  // A closed tab also ends what runs on it, so nobody waits for work whose
  // caller has already been told the tab is gone.
  auto [ctx, cancel] = with_cancel(job.ctx);
  auto end_with_tab = worker_.ctx.on_done([cancel] { cancel(); });
  auto out = job.op(ctx);
  end_with_tab.reset();
  cancel();
  if (auto blocked = takePolicyErr()) return fail(newConnError(std::move(*blocked)));
  return newConnError(std::move(out));
}

void Tab::answer(const Job& job, Result<std::string> out) {
  {
    std::lock_guard lock(mu_);
    *job.answer = std::move(out);
  }
  changed_.notify_all();
}

Result<std::string> Tab::enqueue(const Context& ctx, TabOperation op) {
  auto answer = std::make_shared<std::optional<Result<std::string>>>();
  std::unique_lock lock(mu_);
  TRY(ctx.wait(lock, changed_, [&] { return !queued_.has_value() || worker_.ctx.done(); }));
  if (worker_.ctx.done()) return fail(ctx.err() ? *ctx.err() : ErrTabClosed());
  queued_ = Job{ctx, std::move(op), answer};
  changed_.notify_all();
  auto waited = ctx.wait(lock, changed_, [&] { return answer->has_value() || worker_.ctx.done(); });
  if (answer->has_value()) return std::move(**answer);
  if (!waited) return fail(std::move(waited).error());
  return fail(ErrTabClosed());
}

Result<ActionResult> Tab::act(const Context& ctx, std::string_view name, TabOperation op) {
  if (settings_->current()->DemoMode && name != "activate") {
    op = [this, inner = std::move(op)](const Context& op_ctx) {
      (void)doActivate(op_ctx);
      return inner(op_ctx);
    };
  }
  auto text = TRY(enqueue(ctx, std::move(op)));
  return ActionResult{.Action = std::string(name), .TabID = ID(), .Desc = std::move(text), .Snapshot = {}};
}

Status Tab::Close(const Context& ctx) {
  worker_.cancel();
  std::unique_lock lock(mu_);
  return ctx.wait(lock, changed_, [&] { return exited_ || !thread_.joinable(); });
}

void Tab::setPolicyErr(Error err) {
  std::lock_guard lock(policy_mu_);
  policy_err_ = std::move(err);
}

void Tab::clearPolicyErr() {
  std::lock_guard lock(policy_mu_);
  policy_err_.reset();
}

std::optional<Error> Tab::takePolicyErr() {
  std::lock_guard lock(policy_mu_);
  return std::exchange(policy_err_, std::nullopt);
}

Result<std::string> Tab::CDP(const Context& ctx, std::string_view method, std::string_view params) {
  json::object decoded;
  if (!params.empty()) {
    boost::system::error_code ec;
    auto value = json::parse(params, ec);
    if (ec || !value.is_object()) {
      auto why = ec ? ec.message() : std::string("not a JSON object");
      return fail(fmt::format("invalid params JSON: {}", why));
    }
    decoded = std::move(value.as_object());
  }
  return enqueue(ctx, [this, method = std::string(method), decoded](const Context& op_ctx) -> Result<std::string> {
    auto reply = page_under(op_ctx).Call(method, decoded);
    if (!reply) return fail(Error::wrap(fmt::format("cdp {}", method), std::move(reply).error()));
    return json::serialize(*reply);
  });
}

Result<TabInfo> Tab::Info(const Context& ctx) {
  // Shared: a caller that gives up leaves the operation still writing.
  auto info = std::make_shared<TabInfo>(TabInfo{.Prefix = ID(), .Title = {}, .URL = {}, .Attached = false});
  TRY(enqueue(ctx, [this, info](const Context& op_ctx) -> Result<std::string> {
    auto reply = page_under(op_ctx).Call("Target.getTargetInfo", {{"targetId", target_id_}});
    if (!reply) return fail(Error::wrap("getting page info", std::move(reply).error()));
    const auto& target = devtools::object_field(*reply, "targetInfo");
    info->Title = devtools::string_field(target, "title");
    info->URL = devtools::string_field(target, "url");
    return std::string();
  }));
  info->Attached = live();
  return *info;
}

void Tab::ensureHijacked() {
  {
    std::lock_guard lock(ready_mu_);
    hijack_ready_ = true;
  }
  ready_changed_.notify_all();
}

Status Tab::waitHijackReady(const Context& ctx) {
  std::unique_lock lock(ready_mu_);
  return ctx.wait(lock, ready_changed_, [&] { return hijack_ready_; });
}

}  // namespace ovrin::browser
