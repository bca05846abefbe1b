/*
 * Collects token entries from a text's dictionary lines and replaces those tokens in other lines
 * by their values. The constructor gathers the entries first and then builds an Aho-Corasick
 * automaton over the reversed tokens, so an entry added later would not be seen by expansion until
 * the automaton is rebuilt. Expansion runs the automaton from the end of a line to its start, then
 * copies the line forwards with the replacements. It uses a hit list held in the object, so calls
 * on one object must not overlap.
 */
#include "plugins/web_log_plugin/token_dictionary.hpp"

#include <algorithm>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::string_view kIpDictionary = "$W|DICT_IP|";
constexpr std::string_view kUaDictionary = "$W|DICT_UA|";
constexpr std::uint32_t kRoot = 0;

bool is_token_character(char c) { return is_ascii_upper(c) || is_ascii_digit(c) || c == '_'; }

// Whether an entry begins at `i`: "$", one or more token characters, "=".
bool entry_begins_at(std::string_view entries, std::size_t i) {
    if (i >= entries.size() || entries[i] != '$') return false;
    std::size_t k = i + 1;
    while (k < entries.size() && is_token_character(entries[k])) ++k;
    // "$IP1=" passes; "$=" fails for want of a token character.
    return k > i + 1 && k < entries.size() && entries[k] == '=';
}

// The value of an entry without its class: cut before the last "(" when it ends with ")".
std::string_view without_class(std::string_view value) {
    const std::size_t open = value.rfind('(');
    if (!value.ends_with(')') || open == std::string_view::npos) return value;
    return value.substr(0, open);
}

}  // namespace

bool TokenDictionary::is_dictionary_line(std::string_view line) noexcept {
    return line.starts_with(kIpDictionary) || line.starts_with(kUaDictionary);
}

TokenDictionary::TokenDictionary(std::string_view text) {
    DiagSpan span{kTarget, "gather_token_dictionary", DiagLevel::Trace};
    for (const std::string_view line : lines(text)) {
        if (is_dictionary_line(line)) add_dictionary_line(line);
    }
    build_matcher();
}

void TokenDictionary::add_dictionary_line(std::string_view line) {
    // One prefix length serves both kinds of line, which holds only while the two prefixes are
    // equally long.
    const std::string_view entries = line.substr(kIpDictionary.size());
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t comma = entries.find(',', start);
        // A comma ends an entry only when another entry begins right after it, so "$UA=a,
        // b,$IP1=c" splits into "$UA=a, b" and "$IP1=c".
        while (comma != std::string_view::npos && !entry_begins_at(entries, comma + 1)) {
            comma = entries.find(',', comma + 1);
        }
        const std::size_t end = comma == std::string_view::npos ? entries.size() : comma;
        const std::string_view entry = entries.substr(start, end - start);
        // The first "=" separates token and value, so a value may contain more of them. A piece
        // without one is dropped.
        if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
            const std::string_view token = trim(entry.substr(0, equals));
            if (!token.empty()) {
                // A token defined again takes the later value.
                entries_.insert_or_assign(std::string(token), std::string(without_class(trim(entry.substr(equals + 1)))));
            }
        }
        start = end + 1;
    }
}

std::optional<std::string_view> TokenDictionary::value_of(std::string_view token) const {
    const auto found = entries_.find(token);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::uint32_t TokenDictionary::child(std::uint32_t node, unsigned char byte) const noexcept {
    // Index 0 can mean "no child" as well as the root, because the root is never anyone's child.
    for (std::uint32_t c = nodes_[node].first_child; c != 0; c = nodes_[c].next_sibling) {
        if (nodes_[c].byte == byte) return c;
    }
    return kRoot;
}

// The node after `byte` from `node`, following failure links; the root when nothing continues.
std::uint32_t TokenDictionary::step(std::uint32_t node, unsigned char byte) const noexcept {
    // Ends because each failure link leads to a shallower node, down to the root.
    for (;;) {
        if (const std::uint32_t next = child(node, byte); next != kRoot) return next;
        if (node == kRoot) return kRoot;
        node = nodes_[node].fail;
    }
}

void TokenDictionary::build_matcher() {
    nodes_.assign(1, Node{});
    tokens_.clear();
    values_.clear();
    for (const auto& [token, value] : entries_) {
        const auto index = static_cast<std::uint32_t>(tokens_.size());
        tokens_.push_back(token);
        values_.push_back(value);
        std::uint32_t node = kRoot;
        // Inserted last byte first, "$IP1" as 1, P, I, $, to suit the backward scan.
        for (auto byte = token.rbegin(); byte != token.rend(); ++byte) {
            const auto b = static_cast<unsigned char>(*byte);
            std::uint32_t next = child(node, b);
            if (next == kRoot) {
                next = static_cast<std::uint32_t>(nodes_.size());
                Node added;
                added.byte = b;
                added.next_sibling = nodes_[node].first_child;
                nodes_.push_back(added);
                // Linked through the index after the push, since growing the vector may move the
                // nodes.
                nodes_[node].first_child = next;
            }
            node = next;
        }
        // Stored one too high so that 0 can mean that no token ends here.
        nodes_[node].longest = index + 1;
        leaves_root_[static_cast<unsigned char>(token.back())] = true;
    }
    // Failure links breadth first, so a node's link and its longest token are known before its
    // children's: a node without a token of its own takes that of its failure node.
    std::vector<std::uint32_t> queue;
    queue.reserve(nodes_.size());
    // The root's children are queued without computing a link: a step from the root on their own
    // byte would find the node itself, and following failures would never end.
    for (std::uint32_t c = nodes_[kRoot].first_child; c != 0; c = nodes_[c].next_sibling) queue.push_back(c);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t node = queue[head];
        for (std::uint32_t c = nodes_[node].first_child; c != 0; c = nodes_[c].next_sibling) {
            nodes_[c].fail = step(nodes_[node].fail, nodes_[c].byte);
            // A token ending at the node itself is longer than any its failure link offers, so it
            // is kept.
            if (nodes_[c].longest == 0) nodes_[c].longest = nodes_[nodes_[c].fail].longest;
            queue.push_back(c);
        }
    }
}

void TokenDictionary::expand_into(std::string& out, std::string_view line, std::size_t limit) {
    // Backwards: the longest token that begins at each byte, collected right to left.
    hits_.clear();
    std::uint32_t node = kRoot;
    for (std::size_t i = line.size(); i-- > 0;) {
        const auto byte = static_cast<unsigned char>(line[i]);
        // At the root, a byte that ends no token cannot start a match, so the child search is
        // skipped.
        if (node == kRoot && !leaves_root_[byte]) continue;
        node = step(node, byte);
        // Being at `i` after reading backwards means the token begins at `i`. With $IP1 and $IP10
        // both defined, "$IP10" yields the longer one.
        if (nodes_[node].longest != 0) hits_.push_back({i, nodes_[node].longest - 1});
    }
    // Forwards: the leftmost hit wins, and the scan goes on after its token.
    std::size_t copied = 0;
    for (auto hit = hits_.rbegin(); hit != hits_.rend(); ++hit) {
        // This hit begins inside a token already replaced.
        if (hit->start < copied) continue;
        append_within(out, line.substr(copied, hit->start - copied), limit);
        // The value goes straight to the output and is not scanned, so a token inside it stays as
        // written.
        append_within(out, values_[hit->token], limit);
        copied = hit->start + tokens_[hit->token].size();
    }
    append_within(out, line.substr(copied), limit);
}

}  // namespace brevora
