#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::devtools {

class Element;
class Page;

// The page's own record of what happens to its document, kept by a script
// that runs in each of the page's documents from its start: a mutation
// observer notes when and how much changed and when a node's attributes
// changed.
// The waits read it with one call each instead of comparing captures of the
// whole DOM; and since observers and events run in background tabs, where
// animation frames and timers are held back, so do the waits.
//
// A page can tamper with its own record; that only makes its own waits end
// early or run to their budget.

// Runs the watcher in every document the page loads from now on. The
// current document gets one when first asked, since a JavaScript dialog may
// hold its scripts now. Frames report their changes to their parent's
// watcher when it is of their origin.
Status watchPageActivity(const Page& page);
// The same for a target held at its start, which may answer nothing until
// it runs: sent without waiting, so it is in place before the command that
// lets the target run.
void postPageActivityWatch(const Page& page);

// What the watcher of the page's current document has seen so far.
struct ActivityMark {
  std::string watcher;  // this document's watcher
  double changes = 0;   // every change's weight added up
  double elements = 0;  // in the document now
  bool loaded = false;  // its load event has been dispatched, so its load handlers have run
  bool shown = false;   // its tab is in front, so it draws without being asked
};

struct MarkOptions {
  // Once the tasks the page has queued so far have run, such as the
  // submission of a form just clicked.
  bool afterTasks = false;
  // Of the document a navigation under way brings: the watcher's world is
  // looked up afresh, which the browser answers only once that document is
  // there. Otherwise the world last found answers, the document being left
  // while the next one is on its way.
  bool nextDocument = false;
};
Result<ActivityMark> activityMark(const Page& page, MarkOptions options = {});

// Until what changed in the document over the last interval is at most the
// tolerated share of its elements, as the page's watcher saw it: at once on
// a page that has been quiet that long.
Status waitDOMStable(const Page& page, Clock::duration interval, double toleratedDifference);

// How long ago a script last changed the attributes (style, class, ...) of
// the element or of one of its ancestors, which may have moved it; the
// time since the watcher started when never.
Result<Clock::duration> sinceRestyled(const Element& element);

}  // namespace ovrin::devtools
