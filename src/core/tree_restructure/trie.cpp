#include "core/tree_restructure/trie.hpp"

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {
constexpr std::string_view kTarget = "brevora::core::tree_restructure::trie";
}  // namespace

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
    for (auto& [key, child] : node.children) collapse_single_child(*child);
    if (node.name.empty()) return;
    while (!node.is_terminal && node.children.size() == 1 &&
           !node.children.begin()->second->is_terminal) {
        std::unique_ptr<PathTrieNode> child = std::move(node.children.begin()->second);
        node.name += '/';
        node.name += child->name;
        node.children = std::move(child->children);
    }
}

}  // namespace brevora
