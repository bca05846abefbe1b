#include "core/utils/regex.hpp"

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

#include <re2/re2.h>
#include <re2/set.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace brevora {

namespace {

// Upper bound of the memory one compiled pattern may use for its programs and caches.
constexpr int64_t kMaxMem = int64_t{32} << 20;

// Class items (without brackets) that spell the Unicode meaning of the shorthand classes.
constexpr std::string_view kDigitItems = R"(\p{Nd})";
constexpr std::string_view kNonDigitItems = R"(\P{Nd})";
constexpr std::string_view kSpaceItems =
    R"(\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
// Every code point outside kSpaceItems.
constexpr std::string_view kNonSpaceItems =
    R"(\x{0}-\x{8}\x{E}-\x{1F}\x{21}-\x{84}\x{86}-\x{9F}\x{A1}-\x{167F}\x{1681}-\x{1FFF})"
    R"(\x{200B}-\x{2027}\x{202A}-\x{202E}\x{2030}-\x{205E}\x{2060}-\x{2FFF}\x{3001}-\x{10FFFF})";
constexpr std::string_view kWordItems = R"(\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D})";

// The complement of kWordItems as explicit ranges, for "\W" inside brackets where the engine
// cannot negate a union of properties. Built on first use.
const std::string& non_word_items() {
  static const std::string items = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(u"[^\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\u200C\\u200D]"),
                        status);
    if (U_FAILURE(status)) throw std::logic_error("cannot build the non-word character class");
    set.remove(0xD800, 0xDFFF);
    std::string out;
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
      UChar32 first = set.getRangeStart(i);
      UChar32 last = set.getRangeEnd(i);
      if (first == last) {
        fmt::format_to(std::back_inserter(out), "\\x{{{:X}}}", first);
      } else {
        fmt::format_to(std::back_inserter(out), "\\x{{{:X}}}-\\x{{{:X}}}", first, last);
      }
    }
    return out;
  }();
  return items;
}

// The items of the shorthand classes that agree with the Unicode ones on every ASCII character,
// for the engine that reads the groups of matches made only of ASCII (see Regex::search).
constexpr std::string_view kAsciiDigitItems = R"(0-9)";
constexpr std::string_view kAsciiNonDigitItems = R"(\x{0}-\x{2F}\x{3A}-\x{10FFFF})";
constexpr std::string_view kAsciiSpaceItems = R"(\x{9}-\x{D}\x{20})";
constexpr std::string_view kAsciiNonSpaceItems = R"(\x{0}-\x{8}\x{E}-\x{1F}\x{21}-\x{10FFFF})";
constexpr std::string_view kAsciiWordItems = R"(0-9A-Za-z_)";
constexpr std::string_view kAsciiNonWordItems = R"(\x{0}-\x{2F}\x{3A}-\x{40}\x{5B}-\x{5E}\x{60}\x{7B}-\x{10FFFF})";

// Which characters the shorthand classes stand for.
enum class ClassMeaning { Unicode, Ascii };

bool is_shorthand(char letter) {
  return letter == 'd' || letter == 'D' || letter == 's' || letter == 'S' || letter == 'w' || letter == 'W';
}

// Writes a shorthand class: its items inside brackets, a class of its own outside.
void append_shorthand(char letter, bool in_class, ClassMeaning meaning, std::string& out) {
  const bool negated = letter == 'D' || letter == 'S' || letter == 'W';
  const char lower = negated ? static_cast<char>(letter + ('a' - 'A')) : letter;
  if (meaning == ClassMeaning::Ascii) {
    const std::string_view items = lower == 'd'   ? (negated ? kAsciiNonDigitItems : kAsciiDigitItems)
                                   : lower == 's' ? (negated ? kAsciiNonSpaceItems : kAsciiSpaceItems)
                                                  : (negated ? kAsciiNonWordItems : kAsciiWordItems);
    if (in_class) {
      out += items;
    } else {
      out.append("[").append(items).append("]");
    }
    return;
  }
  if (lower == 'd') {
    out += negated ? kNonDigitItems : kDigitItems;
    return;
  }
  const std::string_view items = lower == 's' ? kSpaceItems : kWordItems;
  if (!in_class) {
    out.append(negated ? "[^" : "[").append(items).append("]");
  } else if (!negated) {
    out += items;
  } else {
    out += lower == 's' ? kNonSpaceItems : std::string_view(non_word_items());
  }
}

// Length of a POSIX class such as "[:alpha:]" or "[:^digit:]" at p[i], or 0.
size_t posix_class_length(std::string_view p, size_t i) {
  if (p.substr(i, 2) != "[:") return 0;
  size_t j = i + 2;
  if (j < p.size() && p[j] == '^') ++j;
  while (j < p.size() && p[j] >= 'a' && p[j] <= 'z') ++j;
  return p.substr(j, 2) == ":]" ? j + 2 - i : 0;
}

// Rewrites the pattern dialect of this library into the engine's syntax: "(?<name>" becomes
// "(?P<name>" and the shorthand classes get their Unicode meaning (or, for the ASCII engine,
// a meaning that agrees with it on ASCII characters). Everything else is passed through for
// the engine to accept or reject.
std::string translate_pattern(std::string_view p, ClassMeaning meaning = ClassMeaning::Unicode) {
  std::string out;
  out.reserve(p.size() + 32);
  bool in_class = false;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char e = p[i + 1];
      if (e == 'Q') {  // quoted literal text up to "\E"
        size_t close = p.find("\\E", i + 2);
        size_t stop = close == std::string_view::npos ? p.size() : close + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      i += 2;
      if (!is_shorthand(e)) {
        out += c;
        out += e;
        continue;
      }
      append_shorthand(e, in_class, meaning, out);
      // "[\w-x]" means the class, "-" and "x": keep the dash from forming a range.
      if (in_class && i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
        out += "\\-";
        ++i;
      }
      continue;
    }
    if (in_class) {
      if (size_t length = posix_class_length(p, i)) {
        out.append(p.substr(i, length));
        i += length;
        continue;
      }
      if (c == ']') in_class = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      out += c;
      ++i;
      in_class = true;
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];  // a leading "]" is a literal
      continue;
    }
    if (p.substr(i).starts_with("(?<") && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
      out += "(?P<";
      i += 3;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

RE2::Options engine_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(kMaxMem);
  return options;
}

re2::StringPiece as_piece(std::string_view text) {
  // A view without storage still needs an address so that empty groups count as taking part.
  return text.data() == nullptr ? re2::StringPiece("", 0) : re2::StringPiece(text.data(), text.size());
}

// Parses the replacement reference that starts at rep[0] == '$' into its name; returns the
// number of template bytes it spans, or 0 when no valid reference starts there.
size_t parse_reference(std::string_view rep, std::string_view& name) {
  auto is_name_char = [](char ch) { return is_ascii_alphanumeric(ch) || ch == '_'; };
  if (rep.size() >= 2 && rep[1] == '{') {
    size_t close = rep.find('}', 2);
    if (close == std::string_view::npos || close == 2) return 0;
    name = rep.substr(2, close - 2);
    return close + 1;
  }
  size_t end = 1;
  while (end < rep.size() && is_name_char(rep[end])) ++end;
  if (end == 1) return 0;
  name = rep.substr(1, end - 1);
  return end;
}

// Group number spelled by an all-digit reference name; nothing for other names.
std::optional<size_t> reference_number(std::string_view name) {
  size_t value = 0;
  for (char ch : name) {
    if (!is_ascii_digit(ch)) return std::nullopt;
    size_t digit = static_cast<size_t>(ch - '0');
    if (value > (static_cast<size_t>(-1) - digit) / 10) return static_cast<size_t>(-1);
    value = value * 10 + digit;
  }
  return value;
}

// A group name is a unique key: "duplicate capture group name: x" for the first name used
// twice, empty when there is none.
std::string duplicate_group_name(const re2::RE2& engine) {
  const auto& by_index = engine.CapturingGroupNames();
  if (by_index.size() == engine.NamedCapturingGroups().size()) return {};
  std::set<std::string_view> seen;
  for (const auto& [index, name] : by_index) {
    if (!seen.insert(name).second) return "duplicate capture group name: " + name;
  }
  return {};
}

}  // namespace

// ---- Captures ----

void Captures::reset(const Regex* regex, std::string_view haystack, size_t n) {
  regex_ = regex;
  haystack_ = haystack;
  count_ = n;
  if (n > kInlineGroups && heap_.size() < n) heap_.resize(n);
}

std::optional<RegexMatch> Captures::group(size_t i) const {
  if (i >= count_) return std::nullopt;
  const Span& span = spans()[i];
  if (span.start == kNoSpan) return std::nullopt;
  return RegexMatch{span.start, span.end, haystack_.substr(span.start, span.end - span.start)};
}

std::optional<std::string_view> Captures::get(size_t i) const {
  auto g = group(i);
  if (!g) return std::nullopt;
  return g->text;
}

std::optional<RegexMatch> Captures::named_group(std::string_view group_name) const {
  if (regex_ == nullptr) return std::nullopt;
  auto index = regex_->group_index(group_name);
  if (!index) return std::nullopt;
  return group(*index);
}

std::optional<std::string_view> Captures::name(std::string_view group_name) const {
  auto g = named_group(group_name);
  if (!g) return std::nullopt;
  return g->text;
}

void Captures::expand(std::string_view replacement, std::string& out) const {
  std::string_view rest = replacement;
  while (!rest.empty()) {
    size_t dollar = rest.find('$');
    out.append(rest.substr(0, dollar));
    if (dollar == std::string_view::npos) return;
    rest.remove_prefix(dollar);
    if (rest.size() >= 2 && rest[1] == '$') {
      out += '$';
      rest.remove_prefix(2);
      continue;
    }
    std::string_view ref;
    size_t used = parse_reference(rest, ref);
    if (used == 0) {
      out += '$';
      rest.remove_prefix(1);
      continue;
    }
    auto number = reference_number(ref);
    auto value = number ? get(*number) : name(ref);
    if (value) out.append(*value);
    rest.remove_prefix(used);
  }
}

// ---- Regex ----

namespace {

// Searches on one engine from several threads contend for its internal cache lock, so each
// busy thread gets an engine of its own. Threads share kEngineSlots slots round-robin, which
// bounds the copies per pattern; the first thread to search keeps the original engine.
constexpr size_t kEngineSlots = 16;
// A slot copies the engine only once it has searched often enough for the copy to pay off:
// a search on a shared engine loses about kContendedSearchNs to the lock, while a copy costs
// about two and a half times the first compilation (its reverse program and first cache
// states included). Never before kMinSearchesBeforeCopy searches, so that patterns used a
// few times per call never pay for a second compilation.
constexpr uint64_t kContendedSearchNs = 500;
constexpr uint64_t kMinSearchesBeforeCopy = 256;

uint64_t searches_before_copy(uint64_t compile_ns) {
  const uint64_t copy_cost_ns = compile_ns * 5 / 2;
  return std::max(kMinSearchesBeforeCopy, copy_cost_ns / kContendedSearchNs);
}

size_t thread_slot() {
  static std::atomic<size_t> next_thread{0};
  thread_local const size_t slot = next_thread.fetch_add(1, std::memory_order_relaxed) % kEngineSlots;
  return slot;
}

// Finds the whole match first, then reads its groups on exactly its span, as the engine does
// itself; a span made only of ASCII is read by `ascii`, which parses it the same way (its
// classes agree on every ASCII character) several times faster.
bool match_groups_by_span(const re2::RE2& engine, const re2::RE2& ascii, const re2::StringPiece& text,
                          size_t start, re2::RE2::Anchor anchor, re2::StringPiece* groups, size_t n) {
  if (!engine.Match(text, start, text.size(), anchor, groups, 1)) return false;
  const auto span_start = static_cast<size_t>(groups[0].data() - text.data());
  const size_t span_end = span_start + groups[0].size();
  const bool all_ascii = std::all_of(groups[0].begin(), groups[0].end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const re2::RE2& reader = all_ascii ? ascii : engine;
  return reader.Match(text, span_start, span_end, re2::RE2::ANCHOR_BOTH, groups, static_cast<int>(n));
}

}  // namespace

struct Regex::EngineCopies {
  // One cache line per slot: a slot is mostly touched by one thread.
  struct alignas(64) Slot {
    std::atomic<uint64_t> searches{0};
    std::atomic<re2::RE2*> engine{nullptr};
  };
  std::array<Slot, kEngineSlots> slots;
  uint64_t searches_before_copy;

  explicit EngineCopies(uint64_t compile_ns)
      : searches_before_copy(brevora::searches_before_copy(compile_ns)) {}
  EngineCopies(const EngineCopies&) = delete;
  EngineCopies& operator=(const EngineCopies&) = delete;
  ~EngineCopies() {
    for (Slot& slot : slots) delete slot.engine.load(std::memory_order_acquire);
  }
};

const re2::RE2& Regex::engine() const {
  const size_t index = thread_slot();
  if (index == 0) return *engine_;
  EngineCopies::Slot& slot = copies_->slots[index];
  if (re2::RE2* own = slot.engine.load(std::memory_order_acquire)) return *own;
  if (slot.searches.fetch_add(1, std::memory_order_relaxed) < copies_->searches_before_copy) return *engine_;
  auto copy = std::make_unique<re2::RE2>(engine_->pattern(), engine_->options());
  if (!copy->ok()) {
    slot.searches.store(0, std::memory_order_relaxed);
    return *engine_;
  }
  re2::RE2* expected = nullptr;
  if (slot.engine.compare_exchange_strong(expected, copy.get(), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
    return *copy.release();
  }
  return *expected;
}

std::unique_ptr<re2::RE2> Regex::compile_engine(std::string_view pattern, std::string* error,
                                                uint64_t& compile_ns) {
  const auto start = std::chrono::steady_clock::now();
  auto engine = std::make_unique<re2::RE2>(translate_pattern(pattern), engine_options());
  compile_ns = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  std::string failure = engine->ok() ? duplicate_group_name(*engine) : engine->error();
  if (failure.empty()) return engine;
  if (error != nullptr) *error = std::move(failure);
  return nullptr;
}

Regex::Regex(CompiledTag, std::string pattern, std::unique_ptr<re2::RE2> engine, uint64_t compile_ns)
    : pattern_(std::move(pattern)),
      engine_(std::move(engine)),
      copies_(std::make_unique<EngineCopies>(compile_ns)) {
  group_names_.resize(static_cast<size_t>(engine_->NumberOfCapturingGroups()) + 1);
  for (const auto& [index, group_name] : engine_->CapturingGroupNames()) {
    group_names_[static_cast<size_t>(index)] = group_name;
  }
  // Reading groups with the Unicode classes is slow (their programs are large); a pattern with
  // groups and shorthand classes also gets an engine whose classes agree on ASCII characters.
  if (group_names_.size() > 1) {
    std::string ascii = translate_pattern(pattern_, ClassMeaning::Ascii);
    if (ascii != engine_->pattern()) {
      auto ascii_engine = std::make_unique<re2::RE2>(ascii, engine_options());
      if (ascii_engine->ok() && ascii_engine->NumberOfCapturingGroups() == engine_->NumberOfCapturingGroups()) {
        ascii_engine_ = std::move(ascii_engine);
      }
    }
  }
}

Regex::Regex(std::string_view pattern, std::string_view failure_message) {
  std::string error;
  uint64_t compile_ns = 0;
  auto engine = compile_engine(pattern, &error, compile_ns);
  if (!engine) {
    if (!failure_message.empty()) throw std::logic_error(std::string(failure_message));
    throw std::logic_error(fmt::format("invalid built-in regular expression: {}: {}", pattern, error));
  }
  *this = Regex(CompiledTag{}, std::string(pattern), std::move(engine), compile_ns);
}

std::optional<Regex> Regex::try_compile(std::string_view pattern, std::string* error) {
  uint64_t compile_ns = 0;
  auto engine = compile_engine(pattern, error, compile_ns);
  if (!engine) return std::nullopt;
  return Regex(CompiledTag{}, std::string(pattern), std::move(engine), compile_ns);
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<size_t> Regex::group_index(std::string_view group_name) const {
  for (size_t i = 1; i < group_names_.size(); ++i) {
    if (group_names_[i] == group_name) return i;
  }
  return std::nullopt;
}

bool Regex::is_match(std::string_view text) const {
  return engine().Match(as_piece(text), 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

bool Regex::search(std::string_view text, size_t start, Captures& caps, size_t n, bool anchored) const {
  if (start > text.size()) return false;
  thread_local std::vector<re2::StringPiece> groups;
  if (groups.size() < n) groups.resize(n);
  re2::StringPiece piece = as_piece(text);
  const auto anchor = anchored ? re2::RE2::ANCHOR_START : re2::RE2::UNANCHORED;
  if (n > 1 && ascii_engine_ != nullptr) {
    if (!match_groups_by_span(engine(), *ascii_engine_, piece, start, anchor, groups.data(), n)) return false;
  } else if (!engine().Match(piece, start, text.size(), anchor, groups.data(), static_cast<int>(n))) {
    return false;
  }
  caps.reset(this, text, n);
  Captures::Span* spans = caps.spans();
  for (size_t i = 0; i < n; ++i) {
    if (groups[i].data() == nullptr) {
      spans[i] = {Captures::kNoSpan, Captures::kNoSpan};
    } else {
      auto begin = static_cast<size_t>(groups[i].data() - piece.data());
      spans[i] = {begin, begin + groups[i].size()};
    }
  }
  return true;
}

std::optional<RegexMatch> Regex::find_at(std::string_view text, size_t start) const {
  Captures caps;
  if (!search(text, start, caps, 1)) return std::nullopt;
  return RegexMatch{caps.start(), caps.end(), caps.text()};
}

std::optional<RegexMatch> Regex::match_at(std::string_view text, size_t pos) const {
  Captures caps;
  if (!search(text, pos, caps, 1, true)) return std::nullopt;
  return RegexMatch{caps.start(), caps.end(), caps.text()};
}

bool Regex::captures_at(std::string_view text, size_t start, Captures& caps) const {
  return search(text, start, caps, captures_len());
}

std::optional<Captures> Regex::captures(std::string_view text) const& {
  Captures caps;
  if (!captures_at(text, 0, caps)) return std::nullopt;
  return caps;
}

bool Regex::next_match_groups(std::string_view text, MatchCursor& cursor, Captures& caps,
                              size_t n) const {
  while (!cursor.done && search(text, cursor.pos, caps, n)) {
    size_t end = caps.end();
    if (caps.start() == end) {
      cursor.pos = end < text.size() ? end + decode_utf8(text, end).length : text.size() + 1;
      if (cursor.last_match_end == end) continue;
    } else {
      cursor.pos = end;
    }
    cursor.last_match_end = end;
    return true;
  }
  cursor.done = true;
  return false;
}

bool Regex::next_match(std::string_view text, MatchCursor& cursor, Captures& caps) const {
  return next_match_groups(text, cursor, caps, captures_len());
}

void Regex::FindIter::iterator::advance() {
  if (regex_->next_match_groups(text_, cursor_, caps_, 1)) {
    current_ = RegexMatch{caps_.start(), caps_.end(), caps_.text()};
  }
}

CowText Regex::replace(std::string_view text, std::string_view replacement) const {
  if (replacement.find('$') == std::string_view::npos) return replace_literal(text, replacement);
  auto append = [replacement](const Captures& caps, std::string& out) { caps.expand(replacement, out); };
  return replace_n(text, 1, captures_len(), append);
}

CowText Regex::replace_all(std::string_view text, std::string_view replacement) const {
  if (replacement.find('$') == std::string_view::npos) return replace_all_literal(text, replacement);
  auto append = [replacement](const Captures& caps, std::string& out) { caps.expand(replacement, out); };
  return replace_n(text, 0, captures_len(), append);
}

CowText Regex::replace_literal(std::string_view text, std::string_view replacement) const {
  auto append = [replacement](const Captures&, std::string& out) { out.append(replacement); };
  return replace_n(text, 1, 1, append);
}

CowText Regex::replace_all_literal(std::string_view text, std::string_view replacement) const {
  auto append = [replacement](const Captures&, std::string& out) { out.append(replacement); };
  return replace_n(text, 0, 1, append);
}

std::vector<std::string_view> Regex::split(std::string_view text) const {
  std::vector<std::string_view> pieces;
  size_t last = 0;
  for (const RegexMatch& m : find_iter(text)) {
    pieces.push_back(text.substr(last, m.start - last));
    last = m.end;
  }
  pieces.push_back(text.substr(last));
  return pieces;
}

std::string Regex::escape(std::string_view literal) {
  return re2::RE2::QuoteMeta(as_piece(literal));
}

// ---- LazyRegex ----

Regex LazyRegex::compile_builtin(const char* pattern, const char* failure_message) {
  return Regex(pattern, failure_message == nullptr ? "" : failure_message);
}

// ---- RegexSet ----

struct RegexSet::Engine {
  re2::RE2::Set set{engine_options(), re2::RE2::UNANCHORED};
};

bool RegexSet::build(const std::vector<std::string_view>& patterns, std::string* error) {
  engine_ = std::make_unique<Engine>();
  re2::RE2::Set& set = engine_->set;
  for (std::string_view pattern : patterns) {
    auto member = Regex::try_compile(pattern, error);
    if (!member) return false;
    members_.push_back(std::move(*member));
    if (set.Add(translate_pattern(pattern), error) < 0) return false;
  }
  if (!set.Compile()) {
    if (error != nullptr) *error = "pattern set too large";
    return false;
  }
  return true;
}

RegexSet::RegexSet(std::initializer_list<std::string_view> patterns) {
  std::string error;
  if (!build(std::vector<std::string_view>(patterns), &error)) {
    throw std::logic_error(fmt::format("invalid built-in regular expression set: {}", error));
  }
}

std::optional<RegexSet> RegexSet::try_compile(const std::vector<std::string>& patterns,
                                              std::string* error) {
  RegexSet set;
  if (!set.build(std::vector<std::string_view>(patterns.begin(), patterns.end()), error)) {
    return std::nullopt;
  }
  return set;
}

RegexSet::RegexSet(RegexSet&&) noexcept = default;
RegexSet& RegexSet::operator=(RegexSet&&) noexcept = default;
RegexSet::~RegexSet() = default;

std::vector<size_t> RegexSet::matches(std::string_view text) const {
  std::vector<size_t> found;
  if (members_.empty()) return found;
  std::vector<int> hits;
  re2::RE2::Set::ErrorInfo info{};
  if (engine_->set.Match(as_piece(text), &hits, &info)) {
    found.assign(hits.begin(), hits.end());
    std::sort(found.begin(), found.end());
    return found;
  }
  if (info.kind == re2::RE2::Set::kNoError) return found;
  // The combined automaton ran out of memory: ask each pattern on its own.
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].is_match(text)) found.push_back(i);
  }
  return found;
}

bool RegexSet::is_match(std::string_view text) const {
  if (members_.empty()) return false;
  re2::RE2::Set::ErrorInfo info{};
  if (engine_->set.Match(as_piece(text), nullptr, &info)) return true;
  if (info.kind == re2::RE2::Set::kNoError) return false;
  return std::any_of(members_.begin(), members_.end(),
                     [text](const Regex& member) { return member.is_match(text); });
}

}  // namespace brevora
