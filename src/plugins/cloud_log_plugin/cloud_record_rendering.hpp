#pragma once
// The record-line form of a cloud log: "$CL|META|providers=..|sources=..|records=N" for the
// whole text and "[!]$CL|REC|t=..|lvl=..|src=..|msg=.." per record, messages compacted (long
// values cut, offer lists shortened), duplicates dropped and error records marked "!".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "plugins/cloud_log_plugin/cloud_record.hpp"

namespace brevora {

// Appends the "$CL|META|" line of more than one record: their providers, the short forms of the
// first three sources (in byte order) and the number of records.
void append_cloud_meta_line(std::string& out, std::span<const CloudRecord> records);

// Writes "$CL|REC|" lines one record at a time, skipping a record whose short time and
// normalised message it wrote before.
class CloudRecordLines {
public:
    void append(std::string& out, const CloudRecord& record);

private:
    std::unordered_set<std::string> seen_;
};

// Appends one "$CL|REC|" line per record, skipping a record whose short time and normalised
// message were seen before in the same call.
void append_cloud_record_messages(std::string& out, std::span<const CloudRecord> records);

// Appends each line followed by "\n".
void append_lines_with_newline(std::string& out, std::span<const std::string_view> lines);

// A message whose " | "-separated "key=value" segments have their values cut (360 characters,
// 240 for offer lists) and offer lists under "examples" and its kin shortened.
std::string compact_cloud_record_message(std::string_view message);

// The first three offers of a list of object literals holding a 'shop' as
// "[pos1:shop:12.5EUR eta=.. rating=..;...]"; none without a quoted shop key.
std::optional<std::string> compact_offer_examples(std::string_view value);

// The message without "[INFO] <time> <request id> " and "[...] INFO: " prefixes (at most three),
// for the duplicate test only.
std::string_view normalize_cloud_message_for_dedupe(std::string_view message);

// A time stamp without fraction and zone: "2024-05-01T10:00:00.123Z" becomes
// "2024-05-01 10:00:00"; a text without "T" or without a time after it stays, trimmed.
std::string compact_cloud_time(std::string_view time);

// The trimmed value, cut to `limit` characters and marked "<TRUNCATED>" when longer.
std::string compact_long_value(std::string_view value, std::size_t limit);

// Whether the level, upper-cased, is ERROR, FATAL, SEVERE or CRITICAL.
bool is_error_level(std::string_view level);

// Whether the message mentions error, exception, traceback, fatal or panic (any ASCII case).
bool contains_error_signal(std::string_view message);

}  // namespace brevora
