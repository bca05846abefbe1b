#pragma once
// The token dictionary of an aggregated access log as decompress reads it back: the entries of
// its "$W|DICT_IP|" and "$W|DICT_UA|" lines, and the expansion of tokens in a line, the longest
// token winning where several begin at one place.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

class TokenDictionary {
public:
    // Whether the line is a dictionary line: it begins "$W|DICT_IP|" or "$W|DICT_UA|".
    static bool is_dictionary_line(std::string_view line) noexcept;

    // The entries of every dictionary line of `text`. Entries are "token=value(class)" joined by
    // ","; an entry begins after a "," only where "$", token characters (A-Z, 0-9, "_") and "="
    // follow, so a "," inside an agent stays in its value. The value loses its last
    // parenthesised part (the class); an entry without "=" or with an empty token is skipped;
    // a later entry of a token replaces the earlier one.
    explicit TokenDictionary(std::string_view text);

    bool empty() const noexcept { return entries_.empty(); }
    std::optional<std::string_view> value_of(std::string_view token) const;

    // Appends `line` with every token replaced by its value, scanning left to right for
    // non-overlapping tokens and taking the longest one that begins at a place. Linear in the
    // line and the tokens; throws ExpansionLimitExceeded when `out` would exceed `limit`.
    void expand_into(std::string& out, std::string_view line, std::size_t limit);

private:
    // A node of the trie of the reversed tokens, with its failure link: scanning a line
    // backwards, the node reached at a byte names the longest token that begins there.
    struct Node {
        std::uint32_t first_child = 0;   // 0: none (the root is never a child)
        std::uint32_t next_sibling = 0;  // 0: none
        std::uint32_t fail = 0;
        std::uint32_t longest = 0;       // 1 + index of the longest token ending here; 0: none
        unsigned char byte = 0;
    };
    // A token that begins at `start`.
    struct Hit {
        std::size_t start;
        std::uint32_t token;
    };

    void add_dictionary_line(std::string_view line);
    void build_matcher();
    std::uint32_t child(std::uint32_t node, unsigned char byte) const noexcept;
    std::uint32_t step(std::uint32_t node, unsigned char byte) const noexcept;

    std::map<std::string, std::string, std::less<>> entries_;
    std::vector<std::string_view> tokens_;  // keys of entries_, by index
    std::vector<std::string_view> values_;
    std::vector<Node> nodes_;
    bool leaves_root_[256] = {};  // the last byte of some token: where a backward scan leaves the root
    std::vector<Hit> hits_;        // scratch of expand_into
};

}  // namespace brevora
