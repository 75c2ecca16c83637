// Snapshots of random accessibility trees, with a random frame beneath one
// iframe: hostile names, links that loop, nesting past every limit. Each
// node is written at most once, every line is whole, and nothing crashes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "tabwright/snapshot/page_snapshot.h"

namespace {

namespace json = boost::json;
using namespace ovrin::snapshot;

constexpr const char* kRoles[] = {"RootWebArea",  "generic",   "none",          "button",
                                  "link",         "textbox",   "combobox",      "option",
                                  "checkbox",     "slider",    "heading",       "LabelText",
                                  "StaticText",   "paragraph", "img",           "status",
                                  "alert",        "main",      "navigation",    "form",
                                  "list",         "listitem",  "table",         "row",
                                  "columnheader", "cell",      "region",        "group",
                                  "article",      "Iframe",    "InlineTextBox", "ProgressIndicator"};
constexpr const char* kProperties[] = {"level",   "valuetext", "valuemin", "valuemax", "url",      "hasPopup",
                                       "focused", "checked",   "expanded", "disabled", "selected", "busy"};

// Mixes the JSON types, so a number or null turns up where text is expected; strings are raw input
// bytes and need not be valid UTF-8.
json::value randomValue(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return data.ConsumeBool();
    case 1:
      return data.ConsumeFloatingPoint<double>();
    case 2:
      return nullptr;
    default:
      return json::string(data.ConsumeRandomLengthString(300));
  }
}

// Node ids fall in a small range on purpose, so that links repeat, loop
// and point at nodes that are missing.
std::string nodeRef(FuzzedDataProvider& data, int nodes) {
  // With 10 nodes, ids 0 to 9 can exist while 10, 11 and 12 never do.
  return std::to_string(data.ConsumeIntegralInRange(0, nodes + 2));
}

json::array randomTree(FuzzedDataProvider& data) {
  int count = data.ConsumeIntegralInRange(0, 400);
  json::array nodes;
  // Stops once the input is used up; from then on each draw would give its lowest value and add
  // only near-identical nodes.
  for (int id = 0; id < count && data.remaining_bytes() > 0; ++id) {
    if (data.ConsumeIntegralInRange(0, 30) == 0) {
      // A null entry still uses up its id, so links to that id point at nothing.
      nodes.emplace_back(nullptr);
      continue;
    }
    // The backend id is 0 in about one node of four and id + 1 otherwise, so the nonzero ones are
    // distinct within a tree.
    json::object node{{"nodeId", std::to_string(id)},
                      {"ignored", data.ConsumeIntegralInRange(0, 5) == 0},
                      {"role", {{"value", data.PickValueInArray(kRoles)}}},
                      {"backendDOMNodeId", data.ConsumeIntegralInRange(0, 3) == 0 ? 0 : id + 1}};
    if (data.ConsumeBool()) node["name"] = {{"value", randomValue(data)}};
    if (data.ConsumeIntegralInRange(0, 4) == 0) node["value"] = {{"value", randomValue(data)}};
    // Mostly a chain with branches, so the tree gets deep.
    if (id > 0)
      node["parentId"] = data.ConsumeIntegralInRange(0, 5) == 0 ? nodeRef(data, count) : std::to_string(id - 1);
    json::array children;
    // About half the links go to the next id and the rest anywhere in range. They are drawn apart
    // from parentId, so the two directions can disagree.
    for (int c = data.ConsumeIntegralInRange(0, 3); c > 0; --c) {
      children.emplace_back(data.ConsumeBool() ? std::to_string(id + 1) : nodeRef(data, count));
    }
    node["childIds"] = std::move(children);
    json::array properties;
    // Names are drawn independently, so one node may carry the same property twice with different
    // values.
    for (int p = data.ConsumeIntegralInRange(0, 3); p > 0; --p) {
      properties.emplace_back(
          json::object{{"name", data.PickValueInArray(kProperties)}, {"value", {{"value", randomValue(data)}}}});
    }
    node["properties"] = std::move(properties);
    nodes.emplace_back(std::move(node));
  }
  return nodes;
}

// Counts line feeds, so an unfinished last line is not counted; the caller checks the last
// character separately.
std::size_t lineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  auto mode = static_cast<SnapshotMode>(data.ConsumeIntegralInRange(0, 2));
  auto top = newPageSnapshot("https://shop.test/", "Shop", "D1", randomTree(data), mode);
  if (!top) return 0;
  auto frameNodes = randomTree(data);
  // The upper bound for lines: the top tree's nodes, plus the frame's once one is attached.
  std::size_t nodes = top->tree.nodes.size();
  for (NodeIndex i = 0; i < top->tree.nodes.size(); ++i) {
    // Only the first Iframe node is treated, because the loop breaks after it; later ones get
    // neither a frame nor a mark.
    if (top->tree.nodes[i].role != "Iframe") continue;
    auto frame = newPageSnapshot("https://shop.test/frame", "", "D2", frameNodes, mode);
    if (frame && data.ConsumeBool()) {
      // Counted before the move below, which takes the contents of frame.
      nodes += frame->tree.nodes.size();
      top->childFrames[i] = std::make_unique<PageSnapshot>(std::move(*frame));
    } else {
      // Also reached when the frame's own snapshot failed, so the iframe is then marked as
      // cross-origin instead of having a child.
      top->crossOrigin.insert(i);
      if (data.ConsumeBool()) top->frameLabel[i] = data.ConsumeRandomLengthString(40);
    }
    break;
  }
  std::string text = top->Filtered({});
  // One line at most per node, and every line ends with a line feed.
  if (lineCount(text) > nodes || (!text.empty() && text.back() != '\n')) std::abort();
  // byID and ids must be inverses: a 7-character id leads to a node whose entry in ids is that
  // same id.
  for (const auto& [id, node] : top->byID) {
    if (id.size() != 7 || top->ids[node] != id) std::abort();
    // An id listed in the snapshot must also resolve; the leftover input bytes are then tried as
    // an id with either outcome accepted.
    if (!top->ResolveElementID(id)) std::abort();
  }
  (void)top->ResolveElementID(data.ConsumeRemainingBytesAsString());
  return 0;
}
