// A multi-literal byte matcher (Aho-Corasick automaton with a dense transition table).
// Built once from a fixed list of literals; answers "does any occur", first match and all matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// Which match a search reports.
enum class LiteralMatchKind {
  // The match that ends first; among those ending at the same byte, the longest.
  Standard,
  // The match that starts first; among those starting at the same byte, the literal listed first.
  LeftmostFirst,
  // The match that starts first; among those starting at the same byte, the longest.
  LeftmostLongest,
};

struct LiteralMatcherOptions {
  LiteralMatchKind kind = LiteralMatchKind::Standard;
  // ASCII letters match either case; other bytes match exactly.
  bool ascii_case_insensitive = false;
};

// One occurrence: the index of the literal in the build list and its byte range (end exclusive).
struct LiteralMatch {
  size_t pattern = 0;
  size_t start = 0;
  size_t end = 0;
};

// Works on bytes, so any input is safe; literals are matched byte for byte. The table costs
// about one kilobyte per literal byte at most (and a long list 64 KiB more for its pair index),
// so it is meant for fixed lists of keywords.
// Empty literals are rejected with std::invalid_argument.
class LiteralMatcher {
 public:
  explicit LiteralMatcher(std::initializer_list<std::string_view> literals,
                          LiteralMatcherOptions options = {});
  explicit LiteralMatcher(const std::vector<std::string_view>& literals,
                          LiteralMatcherOptions options = {});
  // A constant list of literals, as an array or std::array.
  explicit LiteralMatcher(std::span<const std::string_view> literals, LiteralMatcherOptions options = {});
  explicit LiteralMatcher(const std::vector<std::string>& literals, LiteralMatcherOptions options = {});

  size_t pattern_count() const { return pattern_count_; }
  LiteralMatchKind kind() const { return options_.kind; }

  // Whether any literal occurs anywhere in the text.
  bool is_match(std::string_view text) const;
  std::optional<LiteralMatch> find(std::string_view text) const { return find_at(text, 0); }
  // The first match (by the matcher's kind) that lies entirely at or after `start`.
  std::optional<LiteralMatch> find_at(std::string_view text, size_t start) const;
  // The lowest build-list index among the literals that occur anywhere in the text, overlapping
  // occurrences included; nothing when none occurs. The scan stops at the first occurrence of a
  // literal whose index is below `enough` (1: only literal 0 ends the scan early).
  std::optional<size_t> lowest_pattern(std::string_view text, size_t enough = 1) const;
  // Calls visit(pattern, end) for every occurrence of every literal, overlapping ones included,
  // in the order of their ends (end exclusive); among those ending at one byte, longest first.
  // One pass over the text: the work beyond it is one call per occurrence.
  template <class Visit>
  void for_each_occurrence(std::string_view text, Visit&& visit) const;

  class FindIter;
  // Non-overlapping matches, left to right: each search resumes at the end of the previous match.
  // The iterator refers to the matcher, so a temporary matcher cannot hand one out.
  FindIter find_iter(std::string_view text) const&;
  FindIter find_iter(std::string_view text) const&& = delete;

 private:
  using StateId = uint32_t;
  static constexpr StateId kRoot = 0;  // the root while the automaton is built
  static constexpr uint32_t kNoPattern = UINT32_MAX;

  void build(const std::vector<std::string_view>& literals);
  void build_byte_classes(const std::vector<std::string_view>& literals);
  void build_trie(const std::vector<std::string_view>& literals);
  void build_failure_links();
  void order_match_states_last();
  void build_pair_filter();
  void build_pair_blocks();
  void build_pair_index();
  StateId add_state(uint32_t depth);
  // The table holds row offsets (state << stride_shift_); a scan steps from row to row.
  uint32_t next_row(uint32_t row, unsigned char byte) const { return table_[row + byte_classes_[byte]]; }
  // Whether a literal ends in the state of this row (the root's row, last of all, ends none).
  bool is_match_row(uint32_t row) const { return row >= first_match_row_ && row != root_row_; }
  // Whether the bytes at `p` and after it lead from the root into a state that a literal goes
  // through at depth two, or the first alone completes one.
  bool starts_pair(const unsigned char* p) const { return pair_starts_[pair_row_[p[0]] + p[1]]; }
  // First byte at or after `p` where the automaton, in the root state, leaves the root for more
  // than one byte (`end - 1` or `end` if none). Skipping the others is exact: after a byte whose
  // state has no child for the byte that follows, the automaton is where that next byte alone
  // leads from the root, and no literal ended in between.
  const unsigned char* skip_root_bytes(const unsigned char* p, const unsigned char* end) const {
    if (pair_blocks_) {
      p = skip_pair_blocks(p, end);
    } else {
      for (; end - p >= 5; p += 4) {
        if (starts_indexed_pair(p)) return p;
        if (starts_indexed_pair(p + 1)) return p + 1;
        if (starts_indexed_pair(p + 2)) return p + 2;
        if (starts_indexed_pair(p + 3)) return p + 3;
      }
    }
    while (end - p >= 2 && !starts_pair(p)) ++p;
    return p;
  }
  // starts_pair() in one look-up of both bytes, where pair_index_ is built.
  bool starts_indexed_pair(const unsigned char* p) const {
    uint16_t both = 0;
    std::memcpy(&both, p, sizeof both);
    return pair_index_[both] != 0;
  }
  // Like skip_root_bytes, sixteen bytes per step and the last bytes as one more step; where the
  // processor has wide byte shuffles, thirty-two bytes per step first over a long stretch.
  const unsigned char* skip_pair_blocks(const unsigned char* p, const unsigned char* end) const;
  // Thirty-two bytes per step while thirty-three remain; returns where it stopped.
  const unsigned char* skip_wide_pair_blocks(const unsigned char* p, const unsigned char* end) const;
  // Steps the automaton from `row` over the bytes from `p`; returns the position after the first
  // byte that leads into a state where a literal ends (`row` is then that state's row), or
  // nullptr when none does before `end`.
  const unsigned char* run_to_match(const unsigned char* p, const unsigned char* end, uint32_t& row) const;
  // The state where the match-link chain of the state of `row` starts: itself when a literal
  // ends exactly there; the chain ends at root_state_.
  StateId first_hit(uint32_t row) const {
    const StateId state = row >> stride_shift_;
    return own_match_[state] != kNoPattern ? state : match_link_[state];
  }
  std::optional<LiteralMatch> find_standard(std::string_view text, size_t start) const;
  std::optional<LiteralMatch> find_leftmost(std::string_view text, size_t start) const;

  LiteralMatcherOptions options_;
  size_t pattern_count_ = 0;
  uint16_t byte_classes_[256] = {};
  // Per first byte: the offset of its row in pair_starts_ (row 0, all false, for bytes that start
  // no literal); per row and second byte: starts_pair().
  uint32_t pair_row_[256] = {};
  std::vector<uint8_t> pair_starts_;
  // A coarser test of sixteen positions at once, used where the processor has byte shuffles and
  // the test passes over most text: per nibble (low and high, of the first and the second byte,
  // letters folded to lower case when case is ignored), the groups of pairs that hold it. A
  // position passes when some group holds all four of its nibbles.
  struct PairNibbles {
    alignas(16) uint8_t first_low[16];
    alignas(16) uint8_t first_high[16];
    alignas(16) uint8_t second_low[16];
    alignas(16) uint8_t second_high[16];
  };
  PairNibbles pair_nibbles_ = {};
  bool pair_blocks_ = false;
  bool wide_pair_blocks_ = false;  // the same test of thirty-two positions at once
  // Where the blocks are not used: starts_pair() per two bytes read as one 16-bit number.
  std::vector<uint8_t> pair_index_;
  uint32_t class_count_ = 0;
  uint32_t stride_shift_ = 0;
  std::vector<uint32_t> table_;      // row offset + byte class -> row offset of the next state
  uint32_t one_byte_end_row_ = 0;    // states one byte deep where no literal ends come first
  uint32_t first_match_row_ = 0;     // states where some literal ends come after all others
  StateId root_state_ = 0;           // the root comes last of all
  uint32_t root_row_ = 0;
  std::vector<uint32_t> own_match_;  // per state: lowest literal ending exactly here, or kNoPattern
  std::vector<StateId> match_link_;  // per state: nearest proper-suffix state with own_match_
  std::vector<uint32_t> depth_;      // per state: length of the path from the root
};

class LiteralMatcher::FindIter {
 public:
  class iterator {
   public:
    using value_type = LiteralMatch;
    using difference_type = std::ptrdiff_t;
    const LiteralMatch& operator*() const { return *current_; }
    const LiteralMatch* operator->() const { return &*current_; }
    iterator& operator++() {
      current_ = matcher_->find_at(text_, current_->end);
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !current_.has_value(); }

   private:
    friend class FindIter;
    iterator(const LiteralMatcher* matcher, std::string_view text)
        : matcher_(matcher), text_(text), current_(matcher->find(text)) {}
    const LiteralMatcher* matcher_;
    std::string_view text_;
    std::optional<LiteralMatch> current_;
  };

  iterator begin() const { return iterator(matcher_, text_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  friend class LiteralMatcher;
  FindIter(const LiteralMatcher* matcher, std::string_view text) : matcher_(matcher), text_(text) {}
  const LiteralMatcher* matcher_;
  std::string_view text_;
};

template <class Visit>
void LiteralMatcher::for_each_occurrence(std::string_view text, Visit&& visit) const {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = begin + text.size();
  uint32_t row = root_row_;
  for (const unsigned char* p = begin; (p = run_to_match(p, end, row)) != nullptr;) {
    for (StateId hit = first_hit(row); hit != root_state_; hit = match_link_[hit]) {
      visit(static_cast<size_t>(own_match_[hit]), static_cast<size_t>(p - begin));
    }
  }
}

inline LiteralMatcher::FindIter LiteralMatcher::find_iter(std::string_view text) const& {
  return FindIter(this, text);
}

}  // namespace brevora
