/*
 * Decides from a node's role, whether it is named, and the mode how a snapshot treats it. classify
 * tests for frame, interactive, content and container in that order and takes the first match; a
 * role that matches none becomes kindNone. The mode changes only which roles count as content, so
 * interactive elements and containers are the same in every mode.
 */
#include "tabwright/snapshot/roles.h"

#include <string>
#include <unordered_set>

namespace ovrin::snapshot {

namespace {

using RoleSet = std::unordered_set<std::string_view>;

// The set is built on first use and then shared. Lookup is exact and case-sensitive.
const RoleSet& interactiveRoles() {
  static const RoleSet roles{
      "button", "link",       "textbox",  "searchbox", "combobox",         "checkbox",      "radio",
      "slider", "spinbutton", "switch",   "menuitem",  "menuitemcheckbox", "menuitemradio", "option",
      "tab",    "treeitem",   "textarea", "select",    "ProgressIndicator"};
  return roles;
}

const RoleSet& containerRoles() {
  static const RoleSet roles{"form",        "navigation",    "main",     "dialog",  "alertdialog", "banner",
                             "contentinfo", "complementary", "search",   "toolbar", "menu",        "menubar",
                             "list",        "listbox",       "listitem", "table",   "row",         "tree",
                             "tablist",     "region",        "group",    "article", "section"};
  return roles;
}

// The tests widen with the mode: a heading counts in default and full mode, a paragraph only in
// full. An img without a name is refused even in full mode.
bool isContentRole(std::string_view role, bool named, SnapshotMode mode) {
  if (mode == SnapshotInteractive) return false;
  if (role == "heading" || role == "LabelText" || role == "status" || role == "alert") return true;
  if (role == "img") return named;
  if (mode != SnapshotFull) return false;
  return role == "paragraph" || role == "blockquote" || role == "code" || role == "StaticText";
}

}  // namespace

bool isInteractiveRole(std::string_view role) { return interactiveRoles().contains(role); }
bool isContainerRole(std::string_view role) { return containerRoles().contains(role); }
bool isTextContainerRole(std::string_view role) { return role == "listitem" || role == "article" || role == "row"; }

nodeKind classify(std::string_view role, bool named, SnapshotMode mode) {
  if (role == "Iframe") return kindFrame;
  if (isInteractiveRole(role)) return kindInteractive;
  if (isContentRole(role, named, mode)) return kindContent;
  if (!isContainerRole(role)) return kindNone;
  // Without a name these three only wrap their children: an unnamed group adds no line and no
  // depth, while an unnamed list is still a container.
  if (role == "region" || role == "group" || role == "section") {
    return named ? kindContainer : kindNone;
  }
  return kindContainer;
}

}  // namespace ovrin::snapshot
