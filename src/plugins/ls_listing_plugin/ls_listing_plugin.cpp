#include "plugins/ls_listing_plugin/ls_listing_plugin.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr float kConfidence = 0.9f;
constexpr std::size_t kMinEntries = 5;

constinit const LazyRegex kListingDetect{R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\s+\d+\s+\S)"};
constinit const LazyRegex kListingLine{
    R"(^(?P<date>\d{4}-\d{2}-\d{2}) (?P<time>\d{2}:\d{2}:\d{2})\s+(?P<size>\d+)\s+(?P<path>\S.*)$)"};

// Whether the line (without leading white space) begins with a character that can be the first
// digit of a date: the patterns' "\d" takes every decimal digit, not only ASCII ones.
bool may_begin_entry(std::string_view line) {
    if (line.empty()) return false;
    if (static_cast<unsigned char>(line[0]) < 0x80) return is_ascii_digit(line[0]);
    const DecodedChar first = decode_utf8(line, 0);
    return first.valid && is_numeric(first.value);
}

// Whether the line (without leading white space) may open with "dddd-dd-dd dd:dd:dd" and white
// space, as an entry does. Its first 19 bytes are compared by hand when they are all ASCII; a
// byte outside ASCII among them may belong to another digit, and leaves the answer to the pattern.
bool may_open_entry(std::string_view line) {
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (line.size() < kShape.size() || !is_ascii_text(line.substr(0, kShape.size()))) return may_begin_entry(line);
    // The white space after the time is looked at first: most other lines are told by that byte.
    if (white_space_length_at(line, kShape.size()) == 0) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !is_ascii_digit(line[i]) : line[i] != kShape[i]) return false;
    }
    return true;
}

// "date time size path", the path without trailing white space.
std::string compact_entry(const Captures& caps) {
    return fmt::format("{} {} {} {}", *caps.name("date"), *caps.name("time"), *caps.name("size"),
                       trim_end(*caps.name("path")));
}

}  // namespace

std::type_index LsListingPlugin::type_id() const { return typeid(LsListingPlugin); }

std::pair<bool, float> LsListingPlugin::can_handle(const Slice& slice) const {
    // The lines still to come, at most: where the slice's line feeds are known, the reading stops
    // once even all of them as entries could not make the claim.
    const std::span<const std::uint32_t> feeds = line_feeds(slice);
    std::size_t to_come = feeds.empty() ? std::string_view::npos : feeds.size() + 1;
    std::size_t counted = 0;
    std::size_t entries = 0;
    for (const std::string_view line : lines(slice)) {
        if (to_come != std::string_view::npos) {
            if (entries + to_come < kMinEntries || counted > 2 * entries + to_come) return {false, kConfidence};
            --to_come;
        }
        const std::string_view content = trim_start(line);
        if (content.empty()) continue;
        ++counted;
        if (may_open_entry(content) && kListingDetect->is_match(content)) ++entries;
    }
    return {entries >= kMinEntries && 2 * entries >= counted, kConfidence};
}

namespace {
// A claim needs five entries, and every entry opens with a date written with "-".
constexpr std::string_view kClaimLiterals[] = {"-"};
}  // namespace

ClaimLiterals LsListingPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput LsListingPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view input = slice.text.view();
    const CowText clean = strip_ansi_cow(input);
    std::optional<std::string_view> header;
    std::vector<std::string> entries;
    std::vector<std::string_view> others;
    Captures caps;
    for (const std::string_view line : lines(clean.view())) {
        const std::string_view content = trim_start(line);
        if (content.empty()) continue;
        if (!header) {
            header = content;
        } else if (may_open_entry(content) && kListingLine->captures_at(content, 0, caps)) {
            entries.push_back(compact_entry(caps));
        } else {
            others.push_back(content);
        }
    }
    if (entries.size() < kMinEntries) return single_text_output(guard_no_inflation(input, std::string(clean.view())), kLsListingPluginName);
    std::string folded = fmt::format("{}\n[LS] {} entries", *header, entries.size());
    for (const std::string& entry : entries) (folded += '\n') += entry;
    for (const std::string_view other : others) (folded += '\n') += other;
    return single_text_output(guard_no_inflation(input, std::move(folded)), kLsListingPluginName);
}

PluginOutput LsListingPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string LsListingPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool LsListingPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora
