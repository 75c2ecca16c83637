#pragma once

#include <span>
#include <string_view>

#include <boost/json/array.hpp>

#include "base/error.h"
#include "devtools/page.h"
#include "tabwright/snapshot/page_snapshot.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {

// Accessibility.getFullAXTree of the page's main frame, or of the frame
// with that id: its node list.
Result<boost::json::array> fetchAXNodes(const devtools::Page& page, std::string_view frameID = {});

// The tab's main document with the frames inside it, down to ten levels,
// under the page's context; a frame in another process is read through its
// session among frameSessions. A frame that cannot be read is marked, never
// an error.
Result<PageSnapshot> captureSnapshot(const devtools::Page& page, std::string_view targetID, SnapshotMode mode,
                                     std::span<const devtools::Page> frameSessions = {});

}  // namespace ovrin::snapshot
