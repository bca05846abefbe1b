/*
 * Rewrites the front of a log line in two stages: a bracketed time stamp becomes an offset from a
 * base instant, then a pipeline tag after it, or at the very start, is shortened. convert_line
 * joins the pieces that split_line returns, and split_line tries convert_time_stamp first. The
 * base persists between calls, so without a given one the order of the lines decides which stamp
 * counts as zero.
 */
#include "core/timestamp_converter/timestamp_converter.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t kMinStampedLineBytes = 20;
constexpr std::size_t kMaxStampBytes = 28;
constexpr std::string_view kPipelineTag = "[Pipeline]";

bool looks_like_time_stamp(std::string_view stamp) noexcept {
    return stamp.find('T') != std::string_view::npos &&
           (stamp.find(':') != std::string_view::npos || stamp.find('-') != std::string_view::npos);
}

}  // namespace

std::optional<std::pair<std::string, std::string_view>> TimestampConverter::convert_time_stamp(
    std::string_view line) {
    if (line.size() < kMinStampedLineBytes || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos || close - 1 > kMaxStampBytes) return std::nullopt;
    const std::string_view stamp = line.substr(1, close - 1);
    if (!looks_like_time_stamp(stamp)) return std::nullopt;
    // A stamp without a zone is read as UTC.
    char zoned[kMaxStampBytes + 1];
    // The length check above keeps the stamp within 28 bytes, so the one spare byte of the buffer
    // has room for an added Z. copy writes no terminator, hence the separate size.
    stamp.copy(zoned, stamp.size());
    std::size_t zoned_size = stamp.size();
    if (stamp.back() != 'Z') zoned[zoned_size++] = 'Z';
    const std::optional<UtcTime> instant = parse_rfc3339(std::string_view(zoned, zoned_size));
    if (!instant) return std::nullopt;
    // Reached only after a successful parse, so a malformed stamp neither sets the base nor uses
    // up the source. The source is dropped after one call even if it gives nothing; this line's
    // own instant then becomes the base.
    if (!base_ && base_source_) {
        base_ = base_source_();
        base_source_ = nullptr;
    }
    if (!base_) base_ = *instant;
    converted_ = true;
    const std::int64_t delta = whole_millis_between(*base_, *instant);
    return std::pair{fmt::format("[T+{}ms]", delta), trim_start(line.substr(close + 1))};
}

std::optional<std::pair<std::string, std::string_view>> TimestampConverter::split_line(std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::string prefix;
    std::string_view rest = line;
    if (auto stamp = convert_time_stamp(line)) {
        prefix = std::move(stamp->first);
        rest = stamp->second;
    }
    if (rest.size() >= kPipelineTag.size() && rest.starts_with(kPipelineTag)) {
        if (!prefix.empty()) prefix += ' ';
        prefix += "$PL";
        rest = trim_start(rest.substr(kPipelineTag.size()));
    }
    if (prefix.empty()) return std::nullopt;
    return std::pair{std::move(prefix), rest};
}

CowText TimestampConverter::convert_line(std::string_view line) {
    auto split = split_line(line);
    if (!split) return CowText::borrowed(line);
    std::string converted = std::move(split->first);
    if (!split->second.empty()) {
        converted += ' ';
        converted += split->second;
    }
    return CowText::owned(std::move(converted));
}

}  // namespace brevora
