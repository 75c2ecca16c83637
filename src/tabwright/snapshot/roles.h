#pragma once

#include <string_view>

namespace ovrin::snapshot {

// How much content a snapshot shows.
enum SnapshotMode : int {
  SnapshotDefault = 0,      // interactive elements, headings, labels, named images, status and alerts
  SnapshotInteractive = 1,  // interactive elements and what holds them
  SnapshotFull = 2,         // everything, text runs included; also what element ids are computed by
};

// What a node is to a snapshot.
enum NodeKind : int {
  KindNone = 0,         // transparent: its children stand in its place
  KindContainer = 1,    // structure, shown only around something worth showing
  KindInteractive = 2,  // something an agent acts on
  KindContent = 3,      // readable content
  KindFrame = 4,        // an iframe; its frame's snapshot goes beneath it
};

bool isInteractiveRole(std::string_view role);
bool isContainerRole(std::string_view role);
// Containers named by the text inside them when they have no name.
bool isTextContainerRole(std::string_view role);

// The kind of a node of that role in that mode; named: its name is not empty.
NodeKind classify(std::string_view role, bool named, SnapshotMode mode);

}  // namespace ovrin::snapshot
