#include "core/tree_restructure/trie.hpp"

#include <vector>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {
constexpr std::string_view kTarget = "brevora::core::tree_restructure::trie";
}  // namespace

PathTrieNode::~PathTrieNode() {
    // Each node is destroyed after its children were moved out, so no destructor recurses.
    std::vector<std::unique_ptr<PathTrieNode>> pending;
    const auto take_children = [&pending](PathTrieNode& node) {
        for (auto& [key, child] : node.children) {
            if (child) pending.push_back(std::move(child));
        }
    };
    take_children(*this);
    while (!pending.empty()) {
        std::unique_ptr<PathTrieNode> node = std::move(pending.back());
        pending.pop_back();
        take_children(*node);
    }
}

void insert_path(PathTrieNode& root, const std::vector<std::string_view>& segments,
                 std::string_view status, std::string_view annotation) {
    const DiagSpan span{kTarget, "insert_path", DiagLevel::Trace};
    PathTrieNode* node = &root;
    for (std::string_view segment : segments) {
        auto found = node->children.find(segment);
        if (found == node->children.end()) {
            auto child = std::make_unique<PathTrieNode>();
            child->name = std::string(segment);
            found = node->children.emplace(std::string(segment), std::move(child)).first;
        }
        node = found->second.get();
    }
    node->is_terminal = true;
    node->status = std::string(status);
    node->annotation = std::string(annotation);
}

void collapse_single_child(PathTrieNode& node) {
    const DiagSpan span{kTarget, "collapse_single_child", DiagLevel::Trace};
    // Merging a node before its children gives the same chains as merging the children
    // first: a node takes in exactly the non-terminal single-child nodes below it. Walking
    // top-down with a work list keeps deep paths off the call stack.
    std::vector<PathTrieNode*> pending{&node};
    while (!pending.empty()) {
        PathTrieNode& current = *pending.back();
        pending.pop_back();
        while (!current.name.empty() && !current.is_terminal && current.children.size() == 1 &&
               !current.children.begin()->second->is_terminal) {
            std::unique_ptr<PathTrieNode> child = std::move(current.children.begin()->second);
            current.name += '/';
            current.name += child->name;
            current.children = std::move(child->children);
        }
        for (auto& [key, child] : current.children) pending.push_back(child.get());
    }
}

}  // namespace brevora
