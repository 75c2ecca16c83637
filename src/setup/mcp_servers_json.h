#pragma once

#include "setup/json_value.h"

namespace ovrin::setup {

// Our entry in a Claude configuration: the member kServerName of the object
// member "mcpServers".

bool hasServerEntry(const JSONObject& document);

// Sets the entry, replacing one there; a "mcpServers" that is not an object
// is replaced by one.
void putServerEntry(JSONObject& document, JSONObject entry);

// Removes the entry; false when there was none.
bool removeServerEntry(JSONObject& document);

}  // namespace ovrin::setup
