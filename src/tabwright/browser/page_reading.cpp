#include "tabwright/browser/tab.h"

namespace ovrin::browser {

Result<std::string> Tab::Extract(const Context&, bool, const OutputFilter&) {
  return fail("page extraction is not available in this version yet; use output \"none\"");
}

}  // namespace ovrin::browser
