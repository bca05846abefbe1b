#include "plugins/web_log_plugin/common_layout_line.hpp"

#include "core/utils/ascii_run.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Reads an ASCII line from left to right as the layouts' patterns do. Every field but the
// request's protocol ends where the pattern's next item must begin, so no other split of the
// line could match: each step takes the longest run its item allows or fails.
class LineCursor {
public:
    explicit LineCursor(std::string_view line) noexcept : line_(line) {}

    // The longest run of at least one character that `takes`, or nothing.
    template <class Takes>
    std::optional<std::string_view> run(Takes takes) noexcept {
        const std::size_t from = at_;
        while (at_ < line_.size() && takes(line_[at_])) ++at_;
        if (at_ == from) return std::nullopt;
        return line_.substr(from, at_ - from);
    }
    // "\s+" (on ASCII, the patterns' "\s" is ASCII white space).
    bool spaces() noexcept { return run(is_ascii_white_space).has_value(); }
    bool byte(char c) noexcept {
        if (at_ == line_.size() || line_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Up to the next `c`, which is passed: "[^c]*c" (at least one character before it with
    // `non_empty`).
    std::optional<std::string_view> until(char c, bool non_empty) noexcept {
        const std::size_t end = line_.find(c, at_);
        if (end == std::string_view::npos || (non_empty && end == at_)) return std::nullopt;
        const std::string_view text = line_.substr(at_, end - at_);
        at_ = end + 1;
        return text;
    }
    // "\s+([^"]+)"": the white space takes all it can and leaves the protocol at least one
    // character, its own last one when a quote follows it at once.
    bool spaces_then_protocol() noexcept {
        const std::size_t from = at_;
        if (!spaces()) return false;
        if (at_ == line_.size()) return false;
        if (line_[at_] == '"') {
            if (at_ - from < 2) return false;
            --at_;
        }
        return until('"', true).has_value();
    }
    // "\d{3}".
    std::optional<std::string_view> three_digits() noexcept {
        if (line_.size() - at_ < 3) return std::nullopt;
        const std::string_view digits = line_.substr(at_, 3);
        for (const char c : digits) {
            if (!is_ascii_digit(c)) return std::nullopt;
        }
        at_ += 3;
        return digits;
    }
    // "(\d+|-)".
    std::optional<std::string_view> bytes() noexcept {
        if (std::optional<std::string_view> digits = run(is_ascii_digit)) return digits;
        if (!byte('-')) return std::nullopt;
        return line_.substr(at_ - 1, 1);
    }
    // "(?:\s+(.*))?$": nothing more, or white space and a rest without a line feed.
    std::optional<std::string_view> tail() noexcept {
        if (at_ == line_.size()) return line_.substr(at_, 0);
        if (!spaces()) return std::nullopt;
        const std::string_view rest = line_.substr(at_);
        if (rest.find('\n') != std::string_view::npos) return std::nullopt;
        return rest;
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
};

// The fields up to the status, which both layouts share:
// `^([\da-fA-F:.]+)\s+\S+\s+\S+\s+\[([^\]]+)\]\s+"([A-Z]+)\s+(\S+)\s+[^"]+"\s+(\d{3})\s+`.
bool read_request(LineCursor& cursor, CommonLayoutLine& out) {
    const auto not_space = [](char c) { return !is_ascii_white_space(c); };
    std::optional<std::string_view> ip = cursor.run(is_ascii_address_byte);
    if (!ip || !cursor.spaces() || !cursor.run(not_space) || !cursor.spaces() || !cursor.run(not_space) ||
        !cursor.spaces() || !cursor.byte('[')) {
        return false;
    }
    std::optional<std::string_view> time = cursor.until(']', true);
    if (!time || !cursor.spaces() || !cursor.byte('"')) return false;
    std::optional<std::string_view> method = cursor.run(is_ascii_upper);
    if (!method || !cursor.spaces()) return false;
    std::optional<std::string_view> path = cursor.run(not_space);
    if (!path || !cursor.spaces_then_protocol() || !cursor.spaces()) return false;
    std::optional<std::string_view> status = cursor.three_digits();
    if (!status || !cursor.spaces()) return false;
    out.ip = *ip;
    out.time = *time;
    out.method = *method;
    out.path = *path;
    out.status = *status;
    return true;
}

// The groups of a match of the pattern, for a line that is not ASCII.
std::optional<CommonLayoutLine> read_by_pattern(const Regex& pattern, std::string_view line) {
    Captures caps;
    if (!pattern.captures_at(line, 0, caps)) return std::nullopt;
    const auto group = [&](std::string_view name) { return caps.name(name).value_or(""); };
    return CommonLayoutLine{group("ip"),     group("time"),  group("method"),  group("path"), group("status"),
                            group("bytes"), group("referer"), group("ua"), group("tail")};
}

}  // namespace

std::optional<CommonLayoutLine> read_combined_line(const AccessLinePatterns& patterns, std::string_view line) {
    if (!is_ascii_text(line)) return read_by_pattern(patterns.combined, line);
    LineCursor cursor(line);
    CommonLayoutLine out;
    if (!read_request(cursor, out)) return std::nullopt;
    std::optional<std::string_view> bytes = cursor.bytes();
    if (!bytes || !cursor.spaces() || !cursor.byte('"')) return std::nullopt;
    std::optional<std::string_view> referer = cursor.until('"', false);
    if (!referer || !cursor.spaces() || !cursor.byte('"')) return std::nullopt;
    std::optional<std::string_view> ua = cursor.until('"', false);
    if (!ua) return std::nullopt;
    std::optional<std::string_view> tail = cursor.tail();
    if (!tail) return std::nullopt;
    out.bytes = *bytes;
    out.referer = *referer;
    out.ua = *ua;
    out.tail = *tail;
    return out;
}

std::optional<CommonLayoutLine> read_common_line(const AccessLinePatterns& patterns, std::string_view line) {
    if (!is_ascii_text(line)) return read_by_pattern(patterns.common, line);
    LineCursor cursor(line);
    CommonLayoutLine out;
    if (!read_request(cursor, out)) return std::nullopt;
    std::optional<std::string_view> bytes = cursor.bytes();
    if (!bytes) return std::nullopt;
    std::optional<std::string_view> tail = cursor.tail();
    if (!tail) return std::nullopt;
    out.bytes = *bytes;
    out.tail = *tail;
    return out;
}

}  // namespace brevora
