#pragma once
// Writes a path trie as an indented tree, one line per directory or file, with the connectors
// of the chosen style.

#include <cstdint>
#include <string>

#include "core/tree_restructure/trie.hpp"

namespace brevora {

enum class TreeConnectorStyle : std::uint8_t { Unicode = 0, Ascii = 1, Indent = 2 };

// The tree below `root`, every line ending with a line feed; the root itself writes no line.
// With `sort`, directories come before files and each group is in byte order of the keys.
std::string render_tree(const PathTrieNode& root, TreeConnectorStyle style, bool sort);

}  // namespace brevora
