#include "tabwright/browser/connection_watch.h"

namespace ovrin::browser {

void ConnectionWatch::on_closed(const Error&) {
  if (!reported_.exchange(true) && on_lost_) on_lost_();
}

}  // namespace ovrin::browser
