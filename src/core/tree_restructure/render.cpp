#include "core/tree_restructure/render.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::tree_restructure::render";

// What a style writes before a node's name and adds to its children's prefix, for a node
// that is not the last child of its parent and for the last one.
struct Connectors {
    std::string_view branch;
    std::string_view last_branch;
    std::string_view continuation;
    std::string_view last_continuation;
};

Connectors connectors_of(TreeConnectorStyle style) {
    switch (style) {
        case TreeConnectorStyle::Unicode: return {"├─ ", "└─ ", "│  ", "   "};
        case TreeConnectorStyle::Ascii: return {"|- ", "`- ", "|  ", "   "};
        case TreeConnectorStyle::Indent: break;
    }
    return {"  ", "  ", "  ", "  "};
}

std::vector<const PathTrieNode*> ordered_children(const PathTrieNode& node, bool sort) {
    std::vector<const PathTrieNode*> children;
    children.reserve(node.children.size());
    for (const auto& [key, child] : node.children) children.push_back(child.get());  // key order
    if (sort) {
        std::stable_partition(children.begin(), children.end(),
                              [](const PathTrieNode* child) { return !child->is_terminal; });
    }
    return children;
}

void render_node(const PathTrieNode& node, std::string& prefix, bool last, const Connectors& style,
                 bool sort, std::string& out) {
    const std::size_t prefix_length = prefix.size();
    if (!node.name.empty()) {
        out += prefix;
        out += last ? style.last_branch : style.branch;
        if (!node.status.empty()) {
            out += node.status;
            out += ' ';
        }
        out += node.name;
        if (!node.annotation.empty()) {
            out += ' ';
            out += node.annotation;
        }
        out += '\n';
        prefix += last ? style.last_continuation : style.continuation;
    }
    const std::vector<const PathTrieNode*> children = ordered_children(node, sort);
    for (std::size_t i = 0; i < children.size(); ++i) {
        render_node(*children[i], prefix, i + 1 == children.size(), style, sort, out);
    }
    prefix.resize(prefix_length);
}

}  // namespace

std::string render_tree(const PathTrieNode& root, TreeConnectorStyle style, bool sort) {
    const DiagSpan span{kTarget, "render_tree", DiagLevel::Trace};
    std::string out;
    std::string prefix;
    render_node(root, prefix, true, connectors_of(style), sort, out);
    return out;
}

}  // namespace brevora
