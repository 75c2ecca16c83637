#include "account-service/mailer.h"

#include <fmt/format.h>

namespace ovrin::account_service {

Status MailDrop::SendCode(const Context&, std::string_view email, std::string_view code) {
  std::lock_guard lock(mu_);
  fmt::print(out_, "sign-in code for {}: {}\n", email, code);
  if (std::fflush(out_) != 0) return fail("mail drop: cannot write to the output");
  return {};
}

}  // namespace ovrin::account_service
