#include "core/utils/literal_matcher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BREVORA_PAIR_BLOCKS 1
#endif

namespace brevora {

namespace {

constexpr uint32_t kNoState = UINT32_MAX;
constexpr unsigned char kFoldBit = 0x20;  // set in lower-case ASCII letters, clear in upper-case
constexpr std::ptrdiff_t kWideStretch = 96;  // the fewest bytes left that the wide blocks are used on

bool has_byte_shuffles() {
#ifdef BREVORA_PAIR_BLOCKS
  static const bool has = [] {
    __builtin_cpu_init();  // the answer is then right even for a matcher built before main
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// Byte shuffles over thirty-two bytes at once.
bool has_wide_byte_shuffles() {
#ifdef BREVORA_PAIR_BLOCKS
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

unsigned char fold_ascii(unsigned char byte, bool case_insensitive) {
  return case_insensitive && byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

}  // namespace

LiteralMatcher::LiteralMatcher(std::initializer_list<std::string_view> literals,
                               LiteralMatcherOptions options)
    : options_(options) {
  build(std::vector<std::string_view>(literals));
}

LiteralMatcher::LiteralMatcher(const std::vector<std::string_view>& literals,
                               LiteralMatcherOptions options)
    : options_(options) {
  build(literals);
}

LiteralMatcher::LiteralMatcher(std::span<const std::string_view> literals, LiteralMatcherOptions options)
    : options_(options) {
  build(std::vector<std::string_view>(literals.begin(), literals.end()));
}

LiteralMatcher::LiteralMatcher(const std::vector<std::string>& literals, LiteralMatcherOptions options)
    : options_(options) {
  build(std::vector<std::string_view>(literals.begin(), literals.end()));
}

void LiteralMatcher::build(const std::vector<std::string_view>& literals) {
  for (std::string_view literal : literals) {
    if (literal.empty()) throw std::invalid_argument("literal matcher: empty literal");
  }
  pattern_count_ = literals.size();
  build_byte_classes(literals);
  build_trie(literals);
  build_failure_links();
  order_match_states_last();
  build_pair_filter();
  build_pair_blocks();
  wide_pair_blocks_ = pair_blocks_ && has_wide_byte_shuffles();
  if (!pair_blocks_) build_pair_index();
}

// Bytes that no literal uses behave alike and share one class, which keeps the rows short.
void LiteralMatcher::build_byte_classes(const std::vector<std::string_view>& literals) {
  bool used[256] = {};
  for (std::string_view literal : literals) {
    for (char c : literal) used[fold_ascii(static_cast<unsigned char>(c), options_.ascii_case_insensitive)] = true;
  }
  uint16_t next = 1;  // class 0: bytes of no literal
  for (int b = 0; b < 256; ++b) {
    if (used[b]) byte_classes_[b] = next++;
  }
  if (options_.ascii_case_insensitive) {
    for (int b = 'A'; b <= 'Z'; ++b) byte_classes_[b] = byte_classes_[b + 32];
  }
  class_count_ = next;
  stride_shift_ = static_cast<uint32_t>(std::bit_width(std::bit_ceil(class_count_) - 1));
}

LiteralMatcher::StateId LiteralMatcher::add_state(uint32_t depth) {
  auto id = static_cast<StateId>(depth_.size());
  if ((static_cast<uint64_t>(id) + 1) << stride_shift_ > UINT32_MAX) {
    throw std::length_error("literal matcher: too many literal bytes");
  }
  table_.resize(table_.size() + (size_t{1} << stride_shift_), kNoState);
  own_match_.push_back(kNoPattern);
  match_link_.push_back(kRoot);
  depth_.push_back(depth);
  return id;
}

void LiteralMatcher::build_trie(const std::vector<std::string_view>& literals) {
  add_state(0);
  for (size_t index = 0; index < literals.size(); ++index) {
    StateId state = kRoot;
    for (char c : literals[index]) {
      unsigned char byte = fold_ascii(static_cast<unsigned char>(c), options_.ascii_case_insensitive);
      size_t slot = (static_cast<size_t>(state) << stride_shift_) + byte_classes_[byte];
      if (table_[slot] == kNoState) {
        StateId child = add_state(depth_[state] + 1);
        table_[slot] = child;
      }
      state = table_[slot];
    }
    own_match_[state] = std::min(own_match_[state], static_cast<uint32_t>(index));
  }
}

// Breadth-first: a state's failure state is shallower, so its row is complete by the time the
// state's own missing transitions are copied from it.
void LiteralMatcher::build_failure_links() {
  const size_t stride = size_t{1} << stride_shift_;
  std::vector<StateId> fail(depth_.size(), kRoot);
  std::deque<StateId> queue;
  for (size_t c = 0; c < stride; ++c) {
    StateId& child = table_[c];
    if (child == kNoState) {
      child = kRoot;
    } else {
      queue.push_back(child);
    }
  }
  while (!queue.empty()) {
    StateId state = queue.front();
    queue.pop_front();
    StateId suffix = fail[state];
    match_link_[state] = own_match_[suffix] != kNoPattern ? suffix : match_link_[suffix];
    for (size_t c = 0; c < stride; ++c) {
      size_t slot = (static_cast<size_t>(state) << stride_shift_) + c;
      StateId fallback = table_[(static_cast<size_t>(suffix) << stride_shift_) + c];
      if (table_[slot] == kNoState) {
        table_[slot] = fallback;
      } else {
        fail[table_[slot]] = fallback;
        queue.push_back(table_[slot]);
      }
    }
  }
}

// Renumbers the states so that those where a literal ends come after all others, and the root
// after them, and turns the table into row offsets: a scan then detects a match, or a return to
// the root, with a single comparison. Of the others, those one byte deep come first, so that a
// scan tells them with one comparison too.
void LiteralMatcher::order_match_states_last() {
  const size_t count = depth_.size();
  auto has_match = [this](size_t s) { return own_match_[s] != kNoPattern || match_link_[s] != kRoot; };
  std::vector<StateId> renumbered(count);
  StateId next = 0;
  for (size_t s = 1; s < count; ++s) {
    if (!has_match(s) && depth_[s] == 1) renumbered[s] = next++;
  }
  one_byte_end_row_ = next << stride_shift_;
  for (size_t s = 1; s < count; ++s) {
    if (!has_match(s) && depth_[s] != 1) renumbered[s] = next++;
  }
  first_match_row_ = next << stride_shift_;
  for (size_t s = 1; s < count; ++s) {
    if (has_match(s)) renumbered[s] = next++;
  }
  root_state_ = next;
  renumbered[kRoot] = root_state_;
  root_row_ = root_state_ << stride_shift_;
  const size_t stride = size_t{1} << stride_shift_;
  std::vector<uint32_t> table(table_.size());
  std::vector<uint32_t> own_match(count);
  std::vector<StateId> match_link(count);
  std::vector<uint32_t> depth(count);
  for (size_t s = 0; s < count; ++s) {
    const size_t to = renumbered[s];
    for (size_t c = 0; c < stride; ++c) {
      table[(to << stride_shift_) + c] = renumbered[table_[(s << stride_shift_) + c]] << stride_shift_;
    }
    own_match[to] = own_match_[s];
    match_link[to] = renumbered[match_link_[s]];
    depth[to] = depth_[s];
  }
  table_ = std::move(table);
  own_match_ = std::move(own_match);
  match_link_ = std::move(match_link);
  depth_ = std::move(depth);
}

// Row 0 serves the bytes that start no literal; bytes that lead to one state share its row.
void LiteralMatcher::build_pair_filter() {
  pair_starts_.assign(256, 0);
  std::vector<uint32_t> row_of_state(depth_.size(), 0);
  for (int first = 0; first < 256; ++first) {
    const uint32_t after_first = next_row(root_row_, static_cast<unsigned char>(first));
    if (after_first == root_row_) continue;
    uint32_t& offset = row_of_state[after_first >> stride_shift_];
    if (offset == 0) {
      offset = static_cast<uint32_t>(pair_starts_.size());
      for (int second = 0; second < 256; ++second) {
        const uint32_t after_second = next_row(after_first, static_cast<unsigned char>(second));
        pair_starts_.push_back(is_match_row(after_first) || depth_[after_second >> stride_shift_] == 2 ? 1 : 0);
      }
    }
    pair_row_[first] = offset;
  }
}

// Each first byte of a pair (folded as the test folds it) joins the group where it lets the fewest
// printable pairs through, the first bytes with most pairs first: any grouping lets every pair
// through, a good one few others. The blocks pay when the test rejects most pairs of printable
// bytes; a literal of one byte, or many literals, let too many through.
void LiteralMatcher::build_pair_blocks() {
  if (!has_byte_shuffles()) return;
  const unsigned char fold = options_.ascii_case_insensitive ? kFoldBit : 0;
  // Per folded first byte: the low and the high nibbles of the folded second bytes of its pairs
  // (the test looks at nothing else), and how many pairs it starts.
  std::array<uint16_t, 256> second_lows{};
  std::array<uint16_t, 256> second_highs{};
  std::array<size_t, 256> pair_count{};
  for (int first = 0; first < 256; ++first) {
    const uint32_t row = pair_row_[first];
    for (int second = 0; row != 0 && second < 256; ++second) {
      if (pair_starts_[row + second] == 0) continue;
      const unsigned key = first | fold;
      const unsigned folded = second | fold;
      second_lows[key] |= static_cast<uint16_t>(1u << (folded & 15));
      second_highs[key] |= static_cast<uint16_t>(1u << (folded >> 4));
      ++pair_count[key];
    }
  }
  std::vector<unsigned> keys;
  for (unsigned key = 0; key < 256; ++key) {
    if (pair_count[key] != 0) keys.push_back(key);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](unsigned a, unsigned b) { return pair_count[a] > pair_count[b]; });
  const auto join = [&](PairNibbles& n, unsigned key, uint8_t group) {
    n.first_low[key & 15] |= group;
    n.first_high[key >> 4] |= group;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      if ((second_lows[key] >> nibble & 1) != 0) n.second_low[nibble] |= group;
      if ((second_highs[key] >> nibble & 1) != 0) n.second_high[nibble] |= group;
    }
  };
  constexpr unsigned kFirstPrintable = ' ';
  constexpr size_t kPrintable = 127 - kFirstPrintable;
  // The printable pairs that pass: per group mask of a first byte, the second bytes that share a
  // group with it, counted once per mask.
  const auto passing = [&](const PairNibbles& n) {
    std::array<uint8_t, kPrintable> second_groups{};
    for (size_t i = 0; i < kPrintable; ++i) {
      const unsigned byte = (kFirstPrintable + i) | fold;
      second_groups[i] = n.second_low[byte & 15] & n.second_high[byte >> 4];
    }
    std::array<uint16_t, 256> seconds_passing;
    seconds_passing.fill(UINT16_MAX);
    size_t count = 0;
    for (size_t i = 0; i < kPrintable; ++i) {
      const unsigned byte = (kFirstPrintable + i) | fold;
      const uint8_t groups = n.first_low[byte & 15] & n.first_high[byte >> 4];
      if (groups == 0) continue;
      if (seconds_passing[groups] == UINT16_MAX) {
        seconds_passing[groups] = static_cast<uint16_t>(
            std::count_if(second_groups.begin(), second_groups.end(), [&](uint8_t g) { return (g & groups) != 0; }));
      }
      count += seconds_passing[groups];
    }
    return count;
  };
  constexpr size_t kMostPassing = kPrintable * kPrintable / 8;
  PairNibbles& n = pair_nibbles_;
  size_t passing_now = 0;
  for (const unsigned key : keys) {
    uint8_t best_group = 1;
    size_t best = SIZE_MAX;
    for (unsigned g = 0; g < 8; ++g) {
      PairNibbles trial = n;
      join(trial, key, static_cast<uint8_t>(1u << g));
      if (const size_t count = passing(trial); count < best) {
        best = count;
        best_group = static_cast<uint8_t>(1u << g);
      }
    }
    join(n, key, best_group);
    passing_now = best;
    // Pairs only join: past the limit the blocks are not used.
    if (passing_now > kMostPassing) break;
  }
  pair_blocks_ = passing_now <= kMostPassing;
}

// The index is filled through the bytes themselves, so it matches the machine's byte order.
void LiteralMatcher::build_pair_index() {
  pair_index_.assign(size_t{1} << 16, 0);
  for (int first = 0; first < 256; ++first) {
    const uint32_t row = pair_row_[first];
    for (int second = 0; row != 0 && second < 256; ++second) {
      const unsigned char both[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
      uint16_t index = 0;
      std::memcpy(&index, both, sizeof index);
      pair_index_[index] = pair_starts_[row + second];
    }
  }
}

#ifdef BREVORA_PAIR_BLOCKS
namespace {

// Per byte: the groups that hold both its nibbles, looked up in the tables `low` and `high`.
[[gnu::target("ssse3")]] __m128i nibble_groups(__m128i bytes, __m128i low, __m128i high) {
  const __m128i nibble = _mm_set1_epi8(0x0f);
  return _mm_and_si128(_mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)),
                       _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
}

// The nibble tables of a matcher, loaded, and its case bit.
struct PairTables {
  __m128i first_low;
  __m128i first_high;
  __m128i second_low;
  __m128i second_high;
  __m128i fold;
};

// The positions of the sixteen from `block` whose pair passes the test, as bits.
[[gnu::target("ssse3")]] unsigned passing_positions(const unsigned char* block, const PairTables& t) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
  const __m128i both = _mm_and_si128(nibble_groups(_mm_or_si128(here, t.fold), t.first_low, t.first_high),
                                     nibble_groups(_mm_or_si128(next, t.fold), t.second_low, t.second_high));
  return static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())) & 0xffff);
}

// The same over thirty-two bytes: the tables repeat in both halves, which shuffle apart.
[[gnu::target("avx2")]] __m256i nibble_groups(__m256i bytes, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// A table of sixteen bytes in both halves.
[[gnu::target("avx2")]] __m256i wide_table(const uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

[[gnu::target("avx2")]] const unsigned char* LiteralMatcher::skip_wide_pair_blocks(const unsigned char* p,
                                                                                const unsigned char* end) const {
  const __m256i first_low = wide_table(pair_nibbles_.first_low);
  const __m256i first_high = wide_table(pair_nibbles_.first_high);
  const __m256i second_low = wide_table(pair_nibbles_.second_low);
  const __m256i second_high = wide_table(pair_nibbles_.second_high);
  const __m256i fold = _mm256_set1_epi8(static_cast<char>(options_.ascii_case_insensitive ? kFoldBit : 0));
  for (; end - p >= 33; p += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i both = _mm256_and_si256(nibble_groups(_mm256_or_si256(here, fold), first_low, first_high),
                                          nibble_groups(_mm256_or_si256(next, fold), second_low, second_high));
    auto passing = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())));
    for (; passing != 0; passing &= passing - 1) {
      const unsigned char* at = p + std::countr_zero(passing);
      if (starts_pair(at)) return at;
    }
  }
  return p;
}

[[gnu::target("ssse3")]] const unsigned char* LiteralMatcher::skip_pair_blocks(const unsigned char* p,
                                                                              const unsigned char* end) const {
  // The wide steps are taken over a long stretch only: on a few blocks, switching to them costs
  // the processor more than they spare.
  if (wide_pair_blocks_ && end - p >= kWideStretch) {
    p = skip_wide_pair_blocks(p, end);
    if (end - p >= 33) return p;  // a pair that starts a literal
  }
  const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  const PairTables tables{load(pair_nibbles_.first_low), load(pair_nibbles_.first_high),
                          load(pair_nibbles_.second_low), load(pair_nibbles_.second_high),
                          _mm_set1_epi8(static_cast<char>(options_.ascii_case_insensitive ? kFoldBit : 0))};
  for (; end - p >= 17; p += 16) {
    for (unsigned passing = passing_positions(p, tables); passing != 0; passing &= passing - 1) {
      const unsigned char* at = p + std::countr_zero(passing);
      if (starts_pair(at)) return at;
    }
  }
  // The last bytes: one block over a copy of them, without the positions that have no byte after
  // them; the last byte is left to the caller's step.
  const auto left = static_cast<size_t>(end - p);
  if (left < 2) return p;
  alignas(16) unsigned char last[32] = {};
  std::memcpy(last, p, left);
  for (unsigned passing = passing_positions(last, tables) & ((1u << (left - 1)) - 1); passing != 0;
       passing &= passing - 1) {
    const unsigned char* at = p + std::countr_zero(passing);
    if (starts_pair(at)) return at;
  }
  return end - 1;
}
#else
const unsigned char* LiteralMatcher::skip_pair_blocks(const unsigned char* p, const unsigned char*) const { return p; }
const unsigned char* LiteralMatcher::skip_wide_pair_blocks(const unsigned char* p, const unsigned char*) const {
  return p;
}
#endif

// In the root state the bytes that do not start the first two bytes of a literal are skipped;
// from there on each byte costs one table step and one comparison until a match state or the
// root is reached, four bytes per round while four remain. A state one byte deep is the root
// one byte earlier: where that byte and the next start no literal's first two bytes, the next
// byte leads where it leads from the root, so the bytes from there are skipped as from the root.
const unsigned char* LiteralMatcher::run_to_match(const unsigned char* p, const unsigned char* end,
                                                  uint32_t& row) const {
  const uint32_t* const table = table_.data();
  const size_t special = first_match_row_;
  const size_t one_byte_end = one_byte_end_row_;
  const size_t root = root_row_;
  const auto step = [&](size_t from, unsigned char byte) { return size_t{table[from + byte_classes_[byte]]}; };
  size_t at = row;
  for (;;) {
    if (at == root) p = skip_root_bytes(p, end);
    const unsigned char* reached = nullptr;
    while (reached == nullptr && end - p >= 4) {
      if ((at = step(at, p[0])) >= special) {
        reached = p + 1;
      } else if ((at = step(at, p[1])) >= special) {
        reached = p + 2;
      } else if ((at = step(at, p[2])) >= special) {
        reached = p + 3;
      } else if ((at = step(at, p[3])) >= special) {
        reached = p + 4;
      } else {
        p += 4;
        if (at < one_byte_end && p != end && !starts_pair(p - 1)) {
          at = root;
          p = skip_root_bytes(p, end);
        }
      }
    }
    while (reached == nullptr && p != end) {
      if ((at = step(at, *p++)) >= special) reached = p;
    }
    if (reached == nullptr) {
      row = static_cast<uint32_t>(at);
      return nullptr;
    }
    p = reached;
    if (at != root) {
      row = static_cast<uint32_t>(at);
      return p;
    }
  }
}

bool LiteralMatcher::is_match(std::string_view text) const {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t row = root_row_;
  return run_to_match(begin, begin + text.size(), row) != nullptr;
}

// Every literal that ends at a byte is on the match-link chain of the state reached there.
std::optional<size_t> LiteralMatcher::lowest_pattern(std::string_view text, size_t enough) const {
  uint32_t lowest = kNoPattern;
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = begin + text.size();
  uint32_t row = root_row_;
  for (const unsigned char* p = begin; (p = run_to_match(p, end, row)) != nullptr;) {
    for (StateId hit = first_hit(row); hit != root_state_; hit = match_link_[hit]) {
      lowest = std::min(lowest, own_match_[hit]);
    }
    if (lowest < enough) break;
  }
  if (lowest == kNoPattern) return std::nullopt;
  return lowest;
}

std::optional<LiteralMatch> LiteralMatcher::find_at(std::string_view text, size_t start) const {
  if (start > text.size()) return std::nullopt;
  if (options_.kind == LiteralMatchKind::Standard) return find_standard(text, start);
  return find_leftmost(text, start);
}

std::optional<LiteralMatch> LiteralMatcher::find_standard(std::string_view text, size_t start) const {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t row = root_row_;
  const unsigned char* const after = run_to_match(begin + start, begin + text.size(), row);
  if (after == nullptr) return std::nullopt;
  const StateId hit = first_hit(row);
  const auto end = static_cast<size_t>(after - begin);
  return LiteralMatch{own_match_[hit], end - depth_[hit], end};
}

// Every match ending at a byte is visited, longest first. The scan stops once the literal under
// way (the current state, depth bytes long) starts after the best match so far.
std::optional<LiteralMatch> LiteralMatcher::find_leftmost(std::string_view text, size_t start) const {
  const bool longest = options_.kind == LiteralMatchKind::LeftmostLongest;
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = begin + text.size();
  std::optional<LiteralMatch> best;
  uint32_t row = root_row_;
  for (size_t i = start; i < text.size(); ++i) {
    if (best && i - depth_[row >> stride_shift_] > best->start) break;
    if (row == root_row_ && (i = static_cast<size_t>(skip_root_bytes(begin + i, end) - begin)) == text.size()) break;
    row = next_row(row, static_cast<unsigned char>(text[i]));
    if (!is_match_row(row)) continue;
    for (StateId hit = first_hit(row); hit != root_state_; hit = match_link_[hit]) {
      LiteralMatch candidate{own_match_[hit], i + 1 - depth_[hit], i + 1};
      bool better = !best || candidate.start < best->start;
      if (best && candidate.start == best->start) {
        size_t length = candidate.end - candidate.start;
        size_t best_length = best->end - best->start;
        better = longest && length != best_length ? length > best_length : candidate.pattern < best->pattern;
      }
      if (better) best = candidate;
    }
  }
  return best;
}

}  // namespace brevora
