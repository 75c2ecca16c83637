/*
 * Finds, sets and removes one server entry in an already parsed configuration, changing only the
 * document in memory. The operations reach the enclosing object through servers, which treats a
 * missing member and one of another type alike.
 */
#include "setup/mcp_servers_json.h"

#include "setup/mcp_client.h"

namespace ovrin::setup {

namespace {

constexpr std::string_view kServersMember = "mcpServers";

// The "mcpServers" object, or null; const as the document is.
template <class Document>
auto* servers(Document& document) {
  auto found = document.find(kServersMember);
  return found == document.end() ? nullptr : found->second.Object();
}

}  // namespace

bool hasServerEntry(const JSONObject& document) {
  const JSONObject* list = servers(document);
  return list != nullptr && list->contains(kServerName);
}

void putServerEntry(JSONObject& document, JSONObject entry) {
  JSONObject* list = servers(document);
  if (list == nullptr) {
    // Covers both null cases, adding a missing member or overwriting one that is not an object.
    // Object() is non-null here because the value has just become a JSONObject.
    list = document.insert_or_assign(std::string(kServersMember), JSONObject{}).first->second.Object();
  }
  list->insert_or_assign(std::string(kServerName), std::move(entry));
}

bool removeServerEntry(JSONObject& document) {
  JSONObject* list = servers(document);
  if (list == nullptr) return false;
  auto found = list->find(kServerName);
  if (found == list->end()) return false;
  // The enclosing object stays, even if this leaves it empty.
  list->erase(found);
  return true;
}

}  // namespace ovrin::setup
