#pragma once
// The stage monitor: times a named setup stage and the change of available memory, and writes
// "[BV_MON]" lines to standard error as BV_MON_VERBOSE and BV_MON_MIN_MS ask.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/numbers.hpp"

namespace brevora {

// One open stage. Ends (and reports) exactly once: at stage_monitor_end, or when it goes out of
// scope, also during unwinding.
class StageRecord {
public:
    StageRecord(std::string_view scope, std::string_view action, std::uint64_t available_at_start,
                std::chrono::steady_clock::time_point started) noexcept
        : scope(scope), action(action), available_at_start(available_at_start), started(started) {}
    StageRecord(const StageRecord&) = delete;
    StageRecord& operator=(const StageRecord&) = delete;
    ~StageRecord();

    std::string_view scope;   // fixed texts, e.g. "stream_reader"
    std::string_view action;  // e.g. "iter_lines"
    std::uint64_t available_at_start;
    std::chrono::steady_clock::time_point started;
    // In the order added; the values are written in decimal only when the end is reported.
    std::vector<std::pair<std::string_view, std::uint64_t>> fields;
    bool ended = false;
};

// Notes the available memory, reports the start (debug event; standard error when verbose)
// and starts the clock.
StageRecord stage_monitor_begin(std::string_view scope, std::string_view action);

// Appends the field (name, value in decimal).
void push_field_pair(StageRecord& record, std::string_view name, std::uint64_t value);

// Reports the end of the stage unless it has already ended.
void stage_monitor_end(StageRecord& record) noexcept;

// BV_MON_VERBOSE is "1" or "true" in any ASCII letter case; read afresh on every call.
bool mon_verbose_enabled();

// The minimum elapsed milliseconds of a reported stage end: BV_MON_MIN_MS when it is an
// unsigned decimal number (one optional "+", digits, at most 128 bits), else 200.
UInt128 mon_min_ms();

// Whether a stage end after `elapsed_ms` is reported: always when verbose, else at or above
// the threshold.
bool stage_end_reported(UInt128 elapsed_ms);

}  // namespace brevora
