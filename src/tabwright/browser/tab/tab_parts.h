#pragma once

#include "tabwright/browser/tab/dialogs.h"
#include "tabwright/browser/tab/element_actions.h"
#include "tabwright/browser/tab/own_pages.h"
#include "tabwright/browser/tab/page_actions.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/page_waits.h"

namespace ovrin::browser {

// The parts of a tab that do its work, handed to an operation while it runs
// on the tab's worker, and only then: nothing else reaches them.
struct TabParts {
  const PageActions& pages;
  const ElementActions& elements;
  const PageReading& reading;
  const PageWaits& waits;
  TabDialogs& dialogs;
  const OwnPages& ownPages;
};

}  // namespace ovrin::browser
