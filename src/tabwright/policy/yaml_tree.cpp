/*
 * Turns YAML text into one YAMLNode by pulling events from libyaml and feeding them to a builder.
 * The builder keeps a stack of the sequences and mappings still open. A finished value, whether
 * scalar, container or alias copy, goes through one common step that records its anchor and then
 * attaches it to the innermost open container or makes it the root. Reading ends after the first
 * document, at a parser error, or when the builder refuses the nesting depth or the amount of
 * alias expansion.
 */
#include "tabwright/policy/yaml_tree.h"

#include <yaml.h>

#include <map>
#include <memory>

#include <fmt/format.h>

namespace ovrin::policy {

namespace {

bool isNullSpelling(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// Counts the node itself and everything below it, a mapping's keys included: [a, b] and {k: v}
// both give 3.
std::size_t countValues(const YAMLNode& node) {
  std::size_t count = 1;
  for (const auto& child : node.children) count += countValues(child);
  return count;
}

std::string anchorOf(const unsigned char* anchor) {
  return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
}

// Builds the tree from the parser's events.
class TreeBuilder {
 public:
  Status OnEvent(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        YAMLNode node;
        const auto& scalar = event.data.scalar;
        node.text.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
        bool plain = scalar.style == YAML_PLAIN_SCALAR_STYLE || scalar.style == YAML_ANY_SCALAR_STYLE;
        // Only an unquoted scalar can be null: a bare ~ becomes Null, while a quoted "~" stays a
        // Scalar with that text.
        node.kind = plain && isNullSpelling(node.text) ? YAMLNode::Kind::Null : YAMLNode::Kind::Scalar;
        if (!node.IsScalar()) node.text.clear();
        return finish(std::move(node), anchorOf(scalar.anchor));
      }
      case YAML_SEQUENCE_START_EVENT:
        return open(YAMLNode::Kind::Sequence, anchorOf(event.data.sequence_start.anchor));
      case YAML_MAPPING_START_EVENT:
        return open(YAMLNode::Kind::Mapping, anchorOf(event.data.mapping_start.anchor));
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The container must leave the stack before finish runs, or finish would attach it to
        // itself instead of to its parent.
        auto open = std::move(open_.back());
        open_.pop_back();
        return finish(std::move(open.node), std::move(open.anchor));
      }
      case YAML_ALIAS_EVENT: {
        auto anchor = anchors_.find(anchorOf(event.data.alias.anchor));
        // Anchors are recorded when their value is complete, so an alias inside the very container
        // it names fails here too.
        if (anchor == anchors_.end()) return fail("an alias names no anchor before it");
        // The values are charged before the copy is made, so an expansion past the limit is
        // refused without being built. An alias to [a, b] adds 3 at each use.
        aliasValues_ += anchor->second.values;
        if (aliasValues_ > kMaxAliasValues) return fail("aliases expand the document too far");
        return finish(YAMLNode(*anchor->second.node), {});
      }
      case YAML_DOCUMENT_END_EVENT:
        done_ = true;
        return {};
      default:
        return {};
    }
  }

  bool Done() const { return done_; }
  YAMLNode Take() { return std::move(root_); }

 private:
  struct Open {
    YAMLNode node;
    std::string anchor;
  };
  struct Anchored {
    std::shared_ptr<const YAMLNode> node;
    std::size_t values;
  };

  Status open(YAMLNode::Kind kind, std::string anchor) {
    if (open_.size() >= kMaxYAMLDepth) return fail(fmt::format("nested deeper than {} levels", kMaxYAMLDepth));
    YAMLNode node;
    node.kind = kind;
    open_.push_back({std::move(node), std::move(anchor)});
    return {};
  }

  Status finish(YAMLNode node, std::string anchor) {
    if (!anchor.empty()) {
      // The copy has to be taken before node is moved into the tree. A repeated anchor name
      // replaces the earlier value for the aliases that follow.
      auto copy = std::make_shared<const YAMLNode>(node);
      anchors_[std::move(anchor)] = {copy, countValues(*copy)};
    }
    if (open_.empty()) {
      root_ = std::move(node);
    } else {
      open_.back().node.children.push_back(std::move(node));
    }
    return {};
  }

  std::vector<Open> open_;
  std::map<std::string, Anchored> anchors_;
  std::size_t aliasValues_ = 0;
  YAMLNode root_;
  bool done_ = false;
};

Error parserError(const yaml_parser_t& parser) {
  std::string problem = parser.problem ? parser.problem : "not valid YAML";
  if (parser.context) problem = fmt::format("{} {}", parser.context, problem);
  return Error(fmt::format("line {}, column {}: {}", parser.problem_mark.line + 1, parser.problem_mark.column + 1,
                           problem));
}

}  // namespace

Result<YAMLNode> parseYAML(std::string_view text) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return fail("cannot start the YAML parser");
  std::unique_ptr<yaml_parser_t, decltype(&yaml_parser_delete)> owned(&parser, &yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  TreeBuilder builder;
  while (!builder.Done()) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) return fail(parserError(parser));
    // Frees the event at the end of each pass, also when TRY returns early; the builder has copied
    // what it needs by then.
    std::unique_ptr<yaml_event_t, decltype(&yaml_event_delete)> held(&event, &yaml_event_delete);
    if (event.type == YAML_STREAM_END_EVENT) break;
    TRY(builder.OnEvent(event));
  }
  return builder.Take();
}

}  // namespace ovrin::policy
