#include "plugins/noise_filter_plugin/noise_filter_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/md5.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// can_handle judges binary data on this many leading bytes.
constexpr std::size_t kBinaryProbeBytes = 1024;
// Hexadecimal runs at least this long are compacted; longer than the second, summarised.
constexpr std::size_t kMinHexRun = 32;
constexpr std::size_t kMaxReferencedHexRun = 128;
// Runs of more noise lines than this fold into their first line.
constexpr std::size_t kMaxNoiseRun = 5;

constexpr std::array<std::string_view, 6> kNoiseKeywords = {
    "Generating", "Copying", "Checking", "Installing", "Skiped", "skipping",
};

constinit const LazyRegex kBracketedPercentage{R"(\[\s*\d+%\s*\])"};

constexpr bool is_control_byte(unsigned char byte) noexcept {
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// The control bytes of a text: how many, and whether a NUL byte is among them.
struct ControlBytes {
    std::size_t count = 0;
    bool nul = false;
};

// Adds the control bytes of `part` to `found`, one by one.
void add_control_bytes(std::string_view part, ControlBytes& found) noexcept {
    for (const char c : part) {
        if (!is_control_byte(static_cast<unsigned char>(c))) continue;
        ++found.count;
        found.nul = found.nul || c == '\0';
    }
}

#if defined(__SSE2__)
// The control bytes of the text, sixteen bytes at a time: a byte is below 0x20 when its unsigned
// minimum with 0x1F is itself, and tab, line feed and carriage return are taken out again. A NUL
// byte is looked for only among sixteen bytes that hold a control byte.
ControlBytes control_bytes(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    ControlBytes found;
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below), bytes);
        const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(bytes, tab),
                                             _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, ret)));
        // Text seldom has any: the population count (a library call on this target) waits for one.
        if (const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(allowed, low))); marks != 0) {
            found.count += static_cast<std::size_t>(std::popcount(marks));
            found.nul = found.nul || _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) != 0;
        }
    }
    add_control_bytes(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), found);
    return found;
}
#else
// The control bytes of the text. Eight bytes are looked at together and counted one by one only
// when one of them is below 0x20: for a word whose every byte is at least n, subtracting n from
// each byte borrows nowhere and leaves no top bit set that the word lacked.
ControlBytes control_bytes(std::string_view text) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    ControlBytes found;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if (((word - kOnes * 0x20) & ~word & kHighs) != 0) add_control_bytes(text.substr(i, 8), found);
    }
    add_control_bytes(text.substr(i), found);
    return found;
}
#endif

// The classes of a byte that the hexadecimal run search walks, read from a table built by the
// tests themselves: the search steps through every word around a probe.
constexpr std::uint8_t kWordByte = 1;
constexpr std::uint8_t kHexByte = 2;

constexpr std::array<std::uint8_t, 256> make_run_byte_classes() {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<char>(b);
        const bool word = is_ascii_alphanumeric(c) || c == '_';
        const bool hex = is_ascii_digit(c) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>((word ? kWordByte : 0) | (hex ? kHexByte : 0));
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kRunByteClasses = make_run_byte_classes();

constexpr bool is_word_byte(unsigned char byte) noexcept { return (kRunByteClasses[byte] & kWordByte) != 0; }
constexpr bool is_hex_byte(unsigned char byte) noexcept { return (kRunByteClasses[byte] & kHexByte) != 0; }

// Whether the line is runs of kMinHexRun or more hexadecimal digits and the blanks, tabs and
// carriage returns between them, one run at least and nothing else.
bool is_hex_dump(std::string_view line) noexcept {
    std::size_t run = 0;
    bool runs = false;
    for (const char c : line) {
        if (is_hex_byte(static_cast<unsigned char>(c))) {
            ++run;
        } else if ((c != ' ' && c != '\t' && c != '\r') || (run != 0 && run < kMinHexRun)) {
            return false;
        } else {
            runs = runs || run != 0;
            run = 0;
        }
    }
    return run >= kMinHexRun || (run == 0 && runs);
}

// Whether the line ends in kMinHexRun hexadecimal digits (blanks, tabs and carriage returns after
// them aside), as every line of a dump does; most lines are told apart by their last byte.
bool ends_in_hex_run(std::string_view line) noexcept {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    if (end < kMinHexRun) return false;
    for (std::size_t i = end; i > end - kMinHexRun; --i) {
        if (!is_hex_byte(static_cast<unsigned char>(line[i - 1]))) return false;
    }
    return true;
}

// Whether the first "%" of the text follows a digit.
bool first_percent_follows_digit(std::string_view text) noexcept {
    const std::size_t at = text.find('%');
    return at != std::string_view::npos && at > 0 && is_ascii_digit(text[at - 1]);
}

// What one pass over the lines of a text finds for can_handle.
struct LineSigns {
    std::size_t lines = 0;
    std::size_t noise_lines = 0;
    // A line is a hexadecimal dump (is_hex_dump): a run within other text, such as a commit in a
    // log line, a digest after "sha256:" or a hash in a path, makes none.
    bool hex_dump = false;
};

LineSigns scan_line_signs(const Slice& slice) {
    LineSigns signs;
    for (std::string_view line : lines(slice)) {
        ++signs.lines;
        if (is_noise_line(line)) ++signs.noise_lines;
        if (!signs.hex_dump && ends_in_hex_run(line)) signs.hex_dump = is_hex_dump(line);
    }
    return signs;
}

// Appends `line` with its hexadecimal runs replaced: a run longer than 128 digits by
// "[HEX_DUMP: {} chars]", a shorter one by its path reference when there is a manager and
// nothing after the run would continue the reference.
void append_hex_compacted(std::string& out, std::string_view line, DictionaryManager* manager) {
    std::size_t copied = 0;
    for (auto run = find_hex_run(line, 0); run; run = find_hex_run(line, run->second)) {
        const auto [start, end] = *run;
        const std::string_view digits = line.substr(start, end - start);
        if (digits.size() > kMaxReferencedHexRun) {
            out.append(line.substr(copied, start - copied));
            fmt::format_to(std::back_inserter(out), "[HEX_DUMP: {} chars]", digits.size());
        } else if (manager != nullptr && may_write_reference_before(line, end)) {
            out.append(line.substr(copied, start - copied));
            out += compact_path_with_dictionary(*manager, digits);
        } else {
            continue;
        }
        copied = end;
    }
    out.append(line.substr(copied));
}

// The number of noise lines from `lines[first]` on, the first counted as one whatever it is.
std::size_t noise_run_length(const std::vector<std::string_view>& lines, std::size_t first) {
    std::size_t next = first + 1;
    while (next < lines.size() && is_noise_line(lines[next])) ++next;
    return next - first;
}

}  // namespace

bool is_binary_data(std::string_view text) noexcept {
    if (text.empty()) return false;
    const ControlBytes found = control_bytes(text);
    return found.nul || found.count * 10 >= text.size();
}

std::string binary_data_summary(std::string_view text) {
    return fmt::format("[BINARY_DATA: Size={}B, MD5={}]", text.size(), md5_hex(text).substr(0, 8));
}

bool is_noise_line(std::string_view line) noexcept {
    // Every keyword begins with one of these letters, told apart without a call.
    if (line.empty()) return false;
    const char first = line.front();
    if (first != 'G' && first != 'C' && first != 'I' && first != 'S' && first != 's') return false;
    return std::any_of(kNoiseKeywords.begin(), kNoiseKeywords.end(),
                       [line](std::string_view keyword) { return line.starts_with(keyword); });
}

std::optional<std::pair<std::size_t, std::size_t>> find_hex_run(std::string_view text, std::size_t from) noexcept {
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = from;
    // A word under way at `from` has no boundary before its next byte.
    if (i > 0) {
        while (i < text.size() && is_word_byte(byte(i)) && is_word_byte(byte(i - 1))) ++i;
    }
    // Every run of kMinHexRun bytes from `i` on covers one of the probes, kMinHexRun apart, so
    // only the words around probes that hit a hexadecimal digit need a look.
    for (std::size_t probe = i + kMinHexRun - 1; probe < text.size();) {
        if (!is_hex_byte(byte(probe))) {
            probe += kMinHexRun;
            continue;
        }
        std::size_t start = probe;
        while (start > i && is_word_byte(byte(start - 1))) --start;
        std::size_t end = probe + 1;
        while (end < text.size() && is_word_byte(byte(end))) ++end;
        if (end - start >= kMinHexRun &&
            std::all_of(text.begin() + start, text.begin() + end, [](char c) { return is_hex_byte(c); })) {
            return std::pair{start, end};
        }
        probe = end + kMinHexRun;
    }
    return std::nullopt;
}

std::type_index NoiseFilterPlugin::type_id() const { return typeid(NoiseFilterPlugin); }

std::pair<bool, float> NoiseFilterPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    if (is_binary_data(text.substr(0, kBinaryProbeBytes))) return {true, 1.0f};
    if (has_overwriting_cr(text)) return {true, 0.7f};
    if (first_percent_follows_digit(text)) return {true, 0.5f};
    const LineSigns signs = scan_line_signs(slice);
    if (signs.noise_lines > 0) {
        return {true, std::max(static_cast<float>(signs.noise_lines) / static_cast<float>(signs.lines), 0.4f)};
    }
    if (signs.hex_dump) return {true, 0.6f};
    return {false, 0.0f};
}

ClaimLiterals NoiseFilterPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput NoiseFilterPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view text = slice.text.view();
    PluginOutput output;
    output.plugin_name = name();
    if (is_binary_data(text)) {
        output.tokens.push_back(Token::make_text(binary_data_summary(text)));
        return output;
    }
    const std::vector<std::string_view> input = split_lines(text);
    std::string out;
    out.reserve(text.size() + 1);
    std::string rewritten;
    for (std::size_t i = 0; i < input.size();) {
        std::string_view line = input[i];
        if (keep_last_cr_segment && line.find('\r') != std::string_view::npos) {
            const std::optional<std::string_view> shown = kept_terminal_line(line);
            if (!shown) {
                ++i;
                continue;
            }
            line = *shown;
        }
        if (compact_hex_runs && find_hex_run(line, 0)) {
            rewritten.clear();
            append_hex_compacted(rewritten, line, ctx.dict_manager);
            line = rewritten;
        }
        if (collapse_noise_runs && is_noise_line(line)) {
            if (const std::size_t run = noise_run_length(input, i); run > kMaxNoiseRun) {
                fmt::format_to(std::back_inserter(out), "{} (and {} similar lines suppressed)\n", line, run - 1);
                i += run;
                continue;
            }
        }
        out.append(line);
        out += '\n';
        ++i;
    }
    output.tokens.push_back(Token::make_text(std::move(out)));
    return output;
}

PluginOutput NoiseFilterPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string NoiseFilterPlugin::normalize(std::string_view text) const {
    return std::move(kBracketedPercentage->replace_all_literal(text, "[...%]")).into_string();
}

}  // namespace brevora
