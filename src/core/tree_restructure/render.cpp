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

// A node waiting to be written, with the length of its parent's prefix.
struct PendingNode {
    const PathTrieNode* node;
    bool last;
    std::size_t prefix_length;
};

// Writes the node's own line (the root writes none) and extends the prefix for its children.
void render_line(const PathTrieNode& node, bool last, const Connectors& style, std::string& prefix,
                 std::string& out) {
    if (node.name.empty()) return;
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

}  // namespace

std::string render_tree(const PathTrieNode& root, TreeConnectorStyle style, bool sort) {
    const DiagSpan span{kTarget, "render_tree", DiagLevel::Trace};
    const Connectors connectors = connectors_of(style);
    std::string out;
    std::string prefix;
    // Depth first with a work list, so a very deep path cannot exhaust the call stack. The
    // siblings of a node share the first `prefix_length` bytes of the prefix.
    std::vector<PendingNode> pending{{&root, true, 0}};
    while (!pending.empty()) {
        const PendingNode current = pending.back();
        pending.pop_back();
        prefix.resize(current.prefix_length);
        render_line(*current.node, current.last, connectors, prefix, out);
        const std::vector<const PathTrieNode*> children = ordered_children(*current.node, sort);
        for (std::size_t i = children.size(); i-- > 0;) {
            pending.push_back({children[i], i + 1 == children.size(), prefix.size()});
        }
    }
    return out;
}

}  // namespace brevora
