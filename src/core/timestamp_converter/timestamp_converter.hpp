#pragma once
// Shortens the start of log lines: a bracketed ISO-8601 time stamp becomes "[T+{}ms]" relative
// to the first time stamp met (the base), and a leading "[Pipeline]" tag becomes "$PL".

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/cow_text.hpp"
#include "core/utils/datetime.hpp"

namespace brevora {

// One per run or chunk worker; used by one thread at a time.
class TimestampConverter {
public:
    TimestampConverter() = default;
    // Offsets count from `base`, as if an earlier line had set it (one base for all the
    // chunks of a run).
    explicit TimestampConverter(std::optional<UtcTime> base) noexcept : base_(base) {}
    // The same with the base that `base_source` gives, asked for once, when the first time stamp
    // is converted; a converter that converts none never asks.
    explicit TimestampConverter(std::function<std::optional<UtcTime>()> base_source)
        : base_source_(std::move(base_source)) {}

    // The line with its leading items converted; the line itself (borrowed) when there is
    // nothing to convert.
    CowText convert_line(std::string_view line);

    // The converted leading items joined by one space, and the rest of the line after them
    // without leading white space; nothing when no item was converted. May set the base.
    std::optional<std::pair<std::string, std::string_view>> split_line(std::string_view line);

    // The first time stamp parsed (or the one given, or asked for at the first conversion), never
    // changed afterwards until reset.
    const std::optional<UtcTime>& base() const noexcept { return base_; }
    // The base once some time stamp has been converted against it; what a run reports.
    std::optional<UtcTime> used_base() const noexcept { return converted_ ? base_ : std::nullopt; }
    void reset() noexcept {
        base_.reset();
        base_source_ = nullptr;
        converted_ = false;
    }

private:
    // The offset item of a leading bracketed time stamp and the text after its "]", or nothing.
    std::optional<std::pair<std::string, std::string_view>> convert_time_stamp(std::string_view line);

    std::optional<UtcTime> base_;
    std::function<std::optional<UtcTime>()> base_source_;
    bool converted_ = false;
};

}  // namespace brevora
