#include "core/utils/text_utils.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/unicode.hpp"

namespace brevora {

bool is_one_of_ignore_ascii_case(std::string_view word, std::span<const std::string_view> words) noexcept {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view listed) { return eq_ignore_ascii_case(word, listed); });
}

namespace {

// Where the terminal escape that begins with the ESC at `at` ends: ESC and one byte from "@" to
// "Z", "-" or "_"; or ESC, "[", parameter bytes ("0" to "?"), intermediate bytes (" " to "/")
// and a final byte ("@" to "~"). npos when none begins there. Read by hand: every slice that
// holds an ESC is looked at.
size_t escape_sequence_end(std::string_view text, size_t at) {
  const auto in = [&](size_t i, char low, char high) { return i < text.size() && text[i] >= low && text[i] <= high; };
  const size_t next = at + 1;
  if (in(next, '@', 'Z') || in(next, '-', '-') || in(next, '_', '_')) return next + 1;
  if (!in(next, '[', '[')) return std::string_view::npos;
  size_t end = next + 1;
  while (in(end, '0', '?')) ++end;
  while (in(end, ' ', '/')) ++end;
  return in(end, '@', '~') ? end + 1 : std::string_view::npos;
}

bool contains_byte(std::string_view text, char byte) {
  return !text.empty() && std::memchr(text.data(), byte, text.size()) != nullptr;
}

// Copies a text without some of its byte ranges, allocating only once a range is removed; the
// ranges are also appended to `ranges` when one is given.
class RangeRemover {
 public:
  explicit RangeRemover(std::string_view text, std::vector<ByteRange>* ranges = nullptr)
      : text_(text), ranges_(ranges) {}
  // Ranges must come in order and must not overlap.
  void remove(size_t start, size_t end) {
    if (!removed_) out_.reserve(text_.size());
    removed_ = true;
    out_.append(text_.substr(copied_, start - copied_));
    copied_ = end;
    if (ranges_ != nullptr) ranges_->push_back({start, end});
  }
  bool removed() const { return removed_; }
  std::string finish() && {
    out_.append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::vector<ByteRange>* ranges_;
  std::string out_;
  size_t copied_ = 0;
  bool removed_ = false;
};

// Whether some "[" is followed by a digit or ";", as every bare colour code begins. Logs whose
// lines hold "[" before words ("[notice]", "[Sun Dec 04") are read sixteen positions a step.
bool may_hold_bare_code(std::string_view text) {
  size_t pos = 0;
#if defined(__SSE2__)
  for (; pos + 17 <= text.size(); pos += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
    // Bytes from 0x80 on are negative, so they are no digit.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(next, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(next, _mm_set1_epi8('9' + 1)));
    const __m128i opens = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('[')),
                                        _mm_or_si128(digit, _mm_cmpeq_epi8(next, _mm_set1_epi8(';'))));
    if (_mm_movemask_epi8(opens) != 0) return true;
  }
#endif
  for (pos = text.find('[', pos); pos != std::string_view::npos; pos = text.find('[', pos + 1)) {
    if (pos + 1 < text.size() && (is_ascii_digit(text[pos + 1]) || text[pos + 1] == ';')) {
      return true;
    }
  }
  return false;
}

// Calls `take(start, end)` for each bare colour code of `text` ("[", digits and ";", then "m"),
// in order, none overlapping another. Read by hand: every slice that holds a "[" is looked at.
template <class Take>
void for_each_bare_code(std::string_view text, Take take) {
  for (size_t at = text.find('['); at != std::string_view::npos;) {
    size_t end = at + 1;
    while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == ';')) ++end;
    if (end > at + 1 && end < text.size() && text[end] == 'm') {
      take(at, end + 1);
      at = text.find('[', end + 1);
    } else {
      at = text.find('[', at + 1);
    }
  }
}

// How source code writes the escape byte: a bare code after one of these is program text.
constexpr std::string_view kWrittenEscapes[] = {"\\033", "\\x1b", "\\x1B", "\\e", "\\u001b", "\\u001B"};

// A bare colour code stays when a "]" follows it that is not itself followed by "[" ('[5m]'),
// when its "m" begins a duration ('[10ms]', '[250ms:'), or when a written escape stands right
// before it ('"\033[0m"').
bool keeps_bare_code(std::string_view text, size_t code_start, size_t code_end) {
  if (code_end < text.size() && text[code_end] == ']') {
    return code_end + 1 >= text.size() || text[code_end + 1] != '[';
  }
  const bool duration =
      code_end < text.size() && text[code_end] == 's' &&
      (code_end + 1 >= text.size() || !is_ascii_alphanumeric(text[code_end + 1]));
  if (duration) return true;
  const std::string_view before = text.substr(0, code_start);
  for (std::string_view escape : kWrittenEscapes) {
    if (before.ends_with(escape)) return true;
  }
  return false;
}

// Drops the bare colour codes of `text`; nothing is copied unless a code is dropped.
CowText strip_bare_colour_codes(CowText text, std::vector<ByteRange>* ranges) {
  RangeRemover remover(text.view(), ranges);
  for_each_bare_code(text.view(), [&](size_t start, size_t end) {
    if (!keeps_bare_code(text.view(), start, end)) remover.remove(start, end);
  });
  if (!remover.removed()) return text;
  return CowText::owned(std::move(remover).finish());
}

// Index just past the string that starts after the opening quote at `i`, or line.size().
// Inside a string a backslash makes the next byte inert.
size_t skip_json_string(std::string_view line, size_t i) {
  for (++i; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return line.size();
}

// The first "{" outside a string, else the first "{" of the line.
size_t json_object_start(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '{') return i;
    i = line[i] == '"' ? skip_json_string(line, i) : i + 1;
  }
  return line.find('{');
}

// Each escape sequence begins with ESC, so one is looked for only where an ESC stands.
CowText remove_escape_sequences(std::string_view text, std::vector<ByteRange>* ranges) {
  RangeRemover remover(text, ranges);
  for (size_t pos = text.find('\x1b'); pos != std::string_view::npos; pos = text.find('\x1b', pos)) {
    const size_t end = escape_sequence_end(text, pos);
    if (end == std::string_view::npos) {
      ++pos;
      continue;
    }
    remover.remove(pos, end);
    pos = end;
  }
  if (!remover.removed()) return CowText::borrowed(text);
  return CowText::owned(std::move(remover).finish());
}

// The ranges of bare codes found in the text left after `escapes` were removed from a text, as
// ranges of that text, joined with `escapes` into `removed`: in order, neither overlapping nor
// touching.
void join_removed_ranges(const std::vector<ByteRange>& escapes, const std::vector<ByteRange>& codes,
                         std::vector<ByteRange>& removed) {
  // The escapes removed before a byte of the shorter text, and the bytes they took.
  size_t passed = 0;
  size_t taken = 0;
  const auto original = [&](size_t at) {
    while (passed < escapes.size() && escapes[passed].from - taken <= at) {
      taken += escapes[passed].to - escapes[passed].from;
      ++passed;
    }
    return at + taken;
  };
  std::vector<ByteRange> all;
  all.reserve(escapes.size() + codes.size());
  for (const ByteRange& code : codes) {
    const size_t from = original(code.from);
    all.push_back({from, original(code.to - 1) + 1});
  }
  const size_t from_codes = all.size();
  all.insert(all.end(), escapes.begin(), escapes.end());
  std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from_codes), all.end(),
                     [](const ByteRange& a, const ByteRange& b) { return a.from < b.from; });
  for (const ByteRange& range : all) {
    if (!removed.empty() && range.from <= removed.back().to) {
      removed.back().to = std::max(removed.back().to, range.to);
    } else {
      removed.push_back(range);
    }
  }
}

// strip_ansi_cow of a text of which the caller knows whether it holds an escape byte, appending
// the removed ranges to `removed` when it is given.
CowText strip_ansi_known(std::string_view text, bool has_escape, std::vector<ByteRange>* removed) {
  if (!has_escape && !contains_byte(text, '[')) return CowText::borrowed(text);
  std::vector<ByteRange> escapes;
  CowText stripped =
      has_escape ? remove_escape_sequences(text, removed != nullptr ? &escapes : nullptr) : CowText::borrowed(text);
  std::vector<ByteRange> codes;
  if (may_hold_bare_code(stripped.view())) {
    stripped = strip_bare_colour_codes(std::move(stripped), removed != nullptr ? &codes : nullptr);
  }
  if (removed != nullptr) join_removed_ranges(escapes, codes, *removed);
  return stripped;
}

// strip_ansi_cow, appending the removed ranges to `removed` when it is given.
CowText strip_ansi_recording(std::string_view text, std::vector<ByteRange>* removed) {
  return strip_ansi_known(text, contains_byte(text, '\x1b'), removed);
}

}  // namespace

CowText strip_escape_sequences(std::string_view text) { return remove_escape_sequences(text, nullptr); }

bool has_escape_sequence(std::string_view text) {
  for (size_t pos = text.find('\x1b'); pos != std::string_view::npos; pos = text.find('\x1b', pos + 1)) {
    if (escape_sequence_end(text, pos) != std::string_view::npos) return true;
  }
  return false;
}

CowText strip_ansi_cow(std::string_view text) { return strip_ansi_recording(text, nullptr); }

CowText strip_ansi_cow(std::string_view text, std::vector<ByteRange>& removed) {
  return strip_ansi_recording(text, &removed);
}

std::string strip_ansi(std::string_view text) { return strip_ansi_cow(text).into_string(); }

bool strip_ansi_keeps_lines(std::string_view text) {
  return !contains_byte(text, '\x1b') && strip_ansi_known(text, false, nullptr).view().size() == text.size();
}

CowText strip_ansi_cow(std::string_view text, bool& keeps_lines) {
  const bool has_escape = contains_byte(text, '\x1b');
  CowText stripped = strip_ansi_known(text, has_escape, nullptr);
  keeps_lines = !has_escape && stripped.view().size() == text.size();
  return stripped;
}

bool is_run_of_lines(std::string_view text, std::string_view part) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  if (at < begin || at - begin > text.size() || part.size() > text.size() - (at - begin)) return false;
  const size_t from = at - begin;
  const size_t to = from + part.size();
  const auto breaks = [](char c) { return c == '\n' || c == '\r'; };
  return (from == 0 || breaks(text[from - 1])) && (to == text.size() || breaks(text[to]));
}

std::optional<JsonObjectSpan> find_json_object(std::string_view line) {
  size_t start = json_object_start(line);
  if (start == std::string_view::npos) return std::nullopt;
  size_t depth = 0;
  for (size_t i = start; i < line.size();) {
    char c = line[i];
    if (c == '"') {
      i = skip_json_string(line, i);
      continue;
    }
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return JsonObjectSpan{line.substr(start, i + 1 - start), start, i + 1};
    }
    ++i;
  }
  return std::nullopt;
}

}  // namespace brevora
