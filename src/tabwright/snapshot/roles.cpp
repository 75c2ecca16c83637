/*
 * Sorts accessibility roles into the kinds that decide how a node appears in a snapshot. classify
 * tries frame, interactive, content and container in that order and takes the first that fits;
 * only the content step looks at the mode. Role names are compared exactly, letter case included.
 */
#include "tabwright/snapshot/roles.h"

#include <string>
#include <unordered_set>

namespace ovrin::snapshot {

namespace {

using RoleSet = std::unordered_set<std::string_view>;

// Built on the first call and shared afterwards; the views point at string literals, so they stay
// valid.
const RoleSet& interactiveRoles() {
  static const RoleSet kRoles{
      "button", "link",       "textbox",  "searchbox", "combobox",         "checkbox",      "radio",
      "slider", "spinbutton", "switch",   "menuitem",  "menuitemcheckbox", "menuitemradio", "option",
      "tab",    "treeitem",   "textarea", "select",    "ProgressIndicator"};
  return kRoles;
}

const RoleSet& containerRoles() {
  static const RoleSet kRoles{"form",        "navigation",    "main",     "dialog",  "alertdialog", "banner",
                             "contentinfo", "complementary", "search",   "toolbar", "menu",        "menubar",
                             "list",        "listbox",       "listitem", "table",   "row",         "tree",
                             "tablist",     "region",        "group",    "article", "section"};
  return kRoles;
}

// Interactive mode has no content at all, and the default mode stops before paragraphs and text
// runs. An image without a name has nothing to show, so it is not content even in full mode.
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

NodeKind classify(std::string_view role, bool named, SnapshotMode mode) {
  if (role == "Iframe") return KindFrame;
  if (isInteractiveRole(role)) return KindInteractive;
  if (isContentRole(role, named, mode)) return KindContent;
  if (!isContainerRole(role)) return KindNone;
  // These roles say little without a name: an unnamed group gives way to its children, while an
  // unnamed list is still a container.
  if (role == "region" || role == "group" || role == "section") {
    return named ? KindContainer : KindNone;
  }
  return KindContainer;
}

}  // namespace ovrin::snapshot
