#include "plugins/vcs_plugin/vcs_size_normalize.hpp"

#include <algorithm>
#include <optional>

#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"

namespace brevora {

namespace {

// The word boundaries around a match are Unicode ones: the patterns take the character before
// and after the match when it is not a word character (or the text's start or end) instead of
// the engine's ASCII "\b". The boundary between a size key and ":" or "=" always holds. White
// space inside a match is any but "\n" and "\r" ([^\S\n\r]).
constinit const LazyRegex kByteSizeRegex{
    R"re((?i)(?:^|\W)(?P<num>\d{1,3}(?:,\d{3})+|\d+)[^\S\n\r]*(?P<unit>bytes?|b)(?:\W|$))re"};
constinit const LazyRegex kKeySizeRegex{
    R"re((?i)(?:^|\W)(?P<key>file(?:[^\S\n\r]|-)?size|filesize|size|content(?:[^\S\n\r]|-)?length|)re"
    R"re(payload(?:[^\S\n\r]|-)?size|blob(?:[^\S\n\r]|-)?size))re"
    R"re((?P<sep>[^\S\n\r]*[:=][^\S\n\r]*)(?P<num>\d{1,3}(?:,\d{3})+|\d+)(?:\W|$))re"};
constinit const LazyRegex kJsonKeySizeRegex{
    R"re((?i)"(?P<key>file(?:[^\S\n\r]|-)?size|filesize|size|content(?:[^\S\n\r]|-)?length|)re"
    R"re(payload(?:[^\S\n\r]|-)?size|blob(?:[^\S\n\r]|-)?size)")re"
    R"re((?P<sep>[^\S\n\r]*:[^\S\n\r]*)(?P<num>\d{1,3}(?:,\d{3})+|\d+)(?:\W|$))re"};

// The group's text and span; every group asked for takes part in every match.
RegexMatch group(const Captures& caps, std::string_view name) { return *caps.named_group(name); }

// Replaces the part of each match from `first` to `last` (group names; the characters that
// bound the match stay and may begin or end the next one) with what `append` writes.
template <class Append>
std::string replace_sizes(const Regex& regex, std::string_view text, std::string_view first, std::string_view last,
                          Append append) {
    std::string out;
    Captures caps;
    std::size_t copied = 0;
    while (copied <= text.size() && regex.captures_at(text, copied, caps)) {
        const std::size_t start = first.empty() ? caps.start() : group(caps, first).start;
        const std::size_t end = group(caps, last).end;
        if (out.empty()) out.reserve(text.size());
        out.append(text.substr(copied, start - copied));
        append(caps, out);
        copied = end;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

// The size text of the number when it is not longer than the number, else the number.
std::string_view shorter_size(std::string_view number, const std::optional<std::string>& size) {
    return size && size->size() <= number.size() ? std::string_view(*size) : number;
}

std::string bytes_pass(std::string_view text) {
    return replace_sizes(*kByteSizeRegex, text, "num", "unit", [&](const Captures& caps, std::string& out) {
        const RegexMatch number = group(caps, "num");
        const std::optional<std::string> size = parse_grouped_number(number.text);
        out.append(size ? std::string_view(*size) : text.substr(number.start, group(caps, "unit").end - number.start));
    });
}

std::string key_pass(std::string_view text) {
    return replace_sizes(*kKeySizeRegex, text, "key", "num", [](const Captures& caps, std::string& out) {
        const std::string_view number = group(caps, "num").text;
        out.append(group(caps, "key").text).append(group(caps, "sep").text);
        out.append(shorter_size(number, parse_grouped_number(number)));
    });
}

std::string json_pass(std::string_view text) {
    return replace_sizes(*kJsonKeySizeRegex, text, "", "num", [](const Captures& caps, std::string& out) {
        const std::string_view number = group(caps, "num").text;
        out.append("\"").append(group(caps, "key").text).append("\"").append(group(caps, "sep").text);
        out.append(shorter_size(number, parse_grouped_number(number)));
    });
}

}  // namespace

std::string normalize_sizes(std::string_view text) {
    // Only ASCII digits make a size text.
    if (std::none_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); })) return std::string(text);
    return json_pass(key_pass(bytes_pass(text)));
}

}  // namespace brevora
