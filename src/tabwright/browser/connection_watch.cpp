/*
 * Reports a connection's end once, unless Closing marked it first.
 */
#include "tabwright/browser/connection_watch.h"

namespace ovrin::browser {

void ConnectionWatch::OnClosed(const Error&) {
  if (!reported_.exchange(true) && onLost_) onLost_();
}

}  // namespace ovrin::browser
