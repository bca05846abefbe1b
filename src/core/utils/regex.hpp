// The one regular-expression facade of the library: compiles patterns with RE2 and offers
// find, captures, non-overlapping iteration, replacement with "$name" expansion and split.
#pragma once

// Pattern dialect:
//  - Named groups "(?P<name>...)" and "(?<name>...)", inline flags "(?i)", "(?m)", "(?s)",
//    "(?im)", lazy quantifiers, "\x1B" and "\x{...}" escapes, "\p{..}" classes.
//  - "\d", "\s", "\w" and their negations "\D", "\S", "\W" have their Unicode meaning, also
//    inside brackets: \d = decimal digits (Nd); \s = the White_Space code points; \w =
//    letters, marks, Nd, Nl, connector punctuation and the two join controls.
//  - "\b" and "\B" are ASCII word boundaries (the engine has no Unicode word boundary).
//  - Without "(?m)", "^" and "$" match only at the very start and the very end of the text.
//  - No look-around and no back-references; such a pattern does not compile.
// Matching is leftmost-first. Texts may hold any bytes: invalid UTF-8 never matches a
// character class but is searched safely.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cow_text.hpp"
#include "core/utils/once.hpp"

namespace re2 {
class RE2;
}  // namespace re2

namespace brevora {

class Regex;

// One match (or one capture group) as byte offsets into the searched text, end exclusive.
struct RegexMatch {
  size_t start = 0;
  size_t end = 0;
  std::string_view text;
};

// The capture groups of one match. Group 0 is the whole match. Refers to the searched text
// and to the regex, which must outlive it.
class Captures {
 public:
  Captures() = default;

  // Number of groups, group 0 included.
  size_t size() const { return count_; }
  // The text of group i, or nothing when the group did not take part (or does not exist).
  std::optional<std::string_view> get(size_t i) const;
  // The text of the group with this name, or nothing.
  std::optional<std::string_view> name(std::string_view group_name) const;
  // Group i with its offsets, or nothing.
  std::optional<RegexMatch> group(size_t i) const;
  std::optional<RegexMatch> named_group(std::string_view group_name) const;

  // The whole match.
  size_t start() const { return spans()[0].start; }
  size_t end() const { return spans()[0].end; }
  std::string_view text() const { return haystack_.substr(start(), end() - start()); }

  // Appends the replacement template with "$1", "${1}", "$name", "${name}" and "$$" expanded.
  // "$name" takes the longest run of [A-Za-z0-9_]; a name of digits is a group number; a
  // group that is missing or did not take part expands to nothing; a "$" that starts no
  // valid reference is kept as it is.
  void expand(std::string_view replacement, std::string& out) const;

 private:
  friend class Regex;
  struct Span {
    size_t start;
    size_t end;
  };
  static constexpr size_t kNoSpan = static_cast<size_t>(-1);
  static constexpr size_t kInlineGroups = 16;

  // Prepares room for n groups (allocates only beyond kInlineGroups).
  void reset(const Regex* regex, std::string_view haystack, size_t n);
  Span* spans() { return count_ <= kInlineGroups ? inline_.data() : heap_.data(); }
  const Span* spans() const { return count_ <= kInlineGroups ? inline_.data() : heap_.data(); }

  const Regex* regex_ = nullptr;
  std::string_view haystack_;
  size_t count_ = 0;
  std::array<Span, kInlineGroups> inline_{};
  std::vector<Span> heap_;
};

// Position of a non-overlapping scan: an empty match right after the previous match is
// skipped, and the scan then moves on by one character.
struct MatchCursor {
  size_t pos = 0;
  size_t last_match_end = static_cast<size_t>(-1);
  bool done = false;
};

class Regex {
 public:
  // Compiles a built-in pattern; a pattern that does not compile is a programming error
  // and throws std::logic_error with `failure_message`, or with
  // "invalid built-in regular expression: <pattern>: <error>" when none is given.
  explicit Regex(std::string_view pattern, std::string_view failure_message = {});
  // Compiles a pattern from a file or a user; on failure returns nothing and, when `error`
  // is given, stores the engine's error text there.
  static std::optional<Regex> try_compile(std::string_view pattern, std::string* error = nullptr);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // The pattern as written by the caller.
  const std::string& pattern() const { return pattern_; }
  // Number of groups, group 0 included.
  size_t captures_len() const { return group_names_.size(); }
  std::optional<size_t> group_index(std::string_view group_name) const;

  bool is_match(std::string_view text) const;
  std::optional<RegexMatch> find(std::string_view text) const { return find_at(text, 0); }
  // First match that starts at or after `start`; the text before `start` still counts as
  // context for "^", "\b" and the like. A `start` beyond the text finds nothing.
  std::optional<RegexMatch> find_at(std::string_view text, size_t start) const;
  // The match that starts exactly at `pos` (the text before it still counts as context).
  std::optional<RegexMatch> match_at(std::string_view text, size_t pos) const;
  // Captures and the iterators refer to the regex, so a temporary regex cannot hand them out.
  std::optional<Captures> captures(std::string_view text) const&;
  std::optional<Captures> captures(std::string_view text) const&& = delete;
  // Fills `caps` with the first match at or after `start`; false when there is none.
  // Reusing one Captures object keeps repeated calls free of allocation.
  bool captures_at(std::string_view text, size_t start, Captures& caps) const;

  class FindIter;
  class CapturesIter;
  // All non-overlapping matches, left to right.
  FindIter find_iter(std::string_view text) const&;
  FindIter find_iter(std::string_view text) const&& = delete;
  CapturesIter captures_iter(std::string_view text) const&;
  CapturesIter captures_iter(std::string_view text) const&& = delete;
  // Advances a non-overlapping scan by one match; false when the scan is over.
  bool next_match(std::string_view text, MatchCursor& cursor, Captures& caps) const;

  // Replace the first match / every match with the expanded template (see Captures::expand).
  // Without a match the input comes back borrowed, unchanged and without allocation.
  CowText replace(std::string_view text, std::string_view replacement) const;
  CowText replace_all(std::string_view text, std::string_view replacement) const;
  // The same with the replacement taken literally ("$" has no meaning).
  CowText replace_literal(std::string_view text, std::string_view replacement) const;
  CowText replace_all_literal(std::string_view text, std::string_view replacement) const;
  // Replace the first match / every match by what `append(caps, out)` appends to `out`.
  template <typename Append>
  CowText replace_with(std::string_view text, Append&& append) const {
    return replace_n(text, 1, captures_len(), append);
  }
  template <typename Append>
  CowText replace_all_with(std::string_view text, Append&& append) const {
    return replace_n(text, 0, captures_len(), append);
  }

  // The pieces between non-overlapping matches, empty pieces included; a text without a
  // match gives one piece, the text itself.
  std::vector<std::string_view> split(std::string_view text) const;

  // The pattern that matches `literal` exactly.
  static std::string escape(std::string_view literal);

 private:
  struct CompiledTag {};
  Regex(CompiledTag, std::string pattern, std::unique_ptr<re2::RE2> engine, uint64_t compile_ns);
  // Compiles the translated pattern; `compile_ns` receives the time it took.
  static std::unique_ptr<re2::RE2> compile_engine(std::string_view pattern, std::string* error,
                                                  uint64_t& compile_ns);

  // Searches from `start` (or matches only there when `anchored`), filling the first `n`
  // spans of `caps` (n >= 1).
  bool search(std::string_view text, size_t start, Captures& caps, size_t n, bool anchored = false) const;
  bool next_match_groups(std::string_view text, MatchCursor& cursor, Captures& caps,
                         size_t n) const;

  // Replaces up to `limit` matches (0 = every match), filling the first `groups` groups.
  template <typename Append>
  CowText replace_n(std::string_view text, size_t limit, size_t groups, Append& append) const {
    MatchCursor cursor;
    Captures caps;
    std::string out;
    size_t copied = 0;
    size_t done = 0;
    while ((limit == 0 || done < limit) && next_match_groups(text, cursor, caps, groups)) {
      if (done == 0) out.reserve(text.size());
      out.append(text.substr(copied, caps.start() - copied));
      append(static_cast<const Captures&>(caps), out);
      copied = caps.end();
      ++done;
    }
    if (done == 0) return CowText::borrowed(text);
    out.append(text.substr(copied));
    return CowText::owned(std::move(out));
  }

  // The engine this thread searches with: the shared one until the thread's slot has been
  // busy for a while, then a copy of its own (see EngineCopies).
  const re2::RE2& engine() const;

  struct EngineCopies;
  std::string pattern_;
  std::unique_ptr<re2::RE2> engine_;
  std::unique_ptr<EngineCopies> copies_;
  // Reads the groups of matches made only of ASCII; null when the classes make no difference.
  std::unique_ptr<re2::RE2> ascii_engine_;
  std::vector<std::string> group_names_;  // by group index; empty for unnamed groups
};

// Range over all non-overlapping matches: `for (const RegexMatch& m : re.find_iter(text))`.
class Regex::FindIter {
 public:
  class iterator {
   public:
    using value_type = RegexMatch;
    using difference_type = std::ptrdiff_t;
    const RegexMatch& operator*() const { return current_; }
    const RegexMatch* operator->() const { return &current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(std::default_sentinel_t) const { return cursor_.done; }

   private:
    friend class FindIter;
    iterator(const Regex* regex, std::string_view text) : regex_(regex), text_(text) { advance(); }
    void advance();
    const Regex* regex_;
    std::string_view text_;
    MatchCursor cursor_;
    Captures caps_;
    RegexMatch current_;
  };

  iterator begin() const { return iterator(regex_, text_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  friend class Regex;
  FindIter(const Regex* regex, std::string_view text) : regex_(regex), text_(text) {}
  const Regex* regex_;
  std::string_view text_;
};

// Range over the captures of all non-overlapping matches.
class Regex::CapturesIter {
 public:
  class iterator {
   public:
    using value_type = Captures;
    using difference_type = std::ptrdiff_t;
    const Captures& operator*() const { return caps_; }
    const Captures* operator->() const { return &caps_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(std::default_sentinel_t) const { return cursor_.done; }

   private:
    friend class CapturesIter;
    iterator(const Regex* regex, std::string_view text) : regex_(regex), text_(text) { advance(); }
    void advance() { regex_->next_match(text_, cursor_, caps_); }
    const Regex* regex_;
    std::string_view text_;
    MatchCursor cursor_;
    Captures caps_;
  };

  iterator begin() const { return iterator(regex_, text_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  friend class Regex;
  CapturesIter(const Regex* regex, std::string_view text) : regex_(regex), text_(text) {}
  const Regex* regex_;
  std::string_view text_;
};

inline Regex::FindIter Regex::find_iter(std::string_view text) const& { return FindIter(this, text); }
inline Regex::CapturesIter Regex::captures_iter(std::string_view text) const& {
  return CapturesIter(this, text);
}

// A built-in pattern compiled once per process, on first use, thread-safely:
//   static const LazyRegex re{R"(^(?P<file>[^:]+):(?P<line>\d+))"};
//   if (auto caps = re->captures(line)) ...
// A pattern that fails to compile throws std::logic_error (see Regex's constructor).
// The compiled pattern is never destroyed, so threads still running at exit may keep using it.
class LazyRegex : public Lazy<const Regex, const char*, const char*> {
 public:
  constexpr explicit LazyRegex(const char* pattern, const char* failure_message = nullptr) noexcept
      : Lazy(&compile_builtin, pattern, failure_message) {}

 private:
  static Regex compile_builtin(const char* pattern, const char* failure_message);
};

// Several patterns searched together: which of them match a text.
class RegexSet {
 public:
  // Built-in patterns; one that fails to compile throws std::logic_error.
  explicit RegexSet(std::initializer_list<std::string_view> patterns);
  // Patterns from a file or a user; nothing when any of them fails to compile.
  static std::optional<RegexSet> try_compile(const std::vector<std::string>& patterns,
                                             std::string* error = nullptr);

  RegexSet(RegexSet&&) noexcept;
  RegexSet& operator=(RegexSet&&) noexcept;
  ~RegexSet();

  size_t size() const { return members_.size(); }
  bool is_match(std::string_view text) const;
  // Indices of the matching patterns, ascending.
  std::vector<size_t> matches(std::string_view text) const;

 private:
  RegexSet() = default;
  // Adds every pattern; false (with the error text) at the first failure.
  bool build(const std::vector<std::string_view>& patterns, std::string* error);

  struct Engine;
  std::vector<Regex> members_;  // also answers when the combined automaton runs out of memory
  std::unique_ptr<Engine> engine_;
};

}  // namespace brevora
