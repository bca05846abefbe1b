#pragma once
// The record of one database log line: PostgreSQL statement durations and level lines, MySQL
// error-log lines, MongoDB lines (structured or by pattern) and Redis lines.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The line's record, or none when no form applies. Forms, first that applies:
//   "PG|pid=7|SLOW|150.9ms|select 1"   statement duration (SLOW from 100 ms on, else DUR)
//   "!PG|pid=7|ERROR|message"          PostgreSQL level line ("!" for error and warning levels)
//   "!MY|tid=12|Warning|message"       MySQL 8 error-log line
//   "MONGO|ctx=conn1|COMMAND|I|..."    MongoDB JSON line, or the pattern form "MONGO|ctx=..|I|msg"
//   "!REDIS|role=M|ERR|message"        Redis line ("*" INF, "#" ERR, "-" DBG)
// The line is not trimmed: leading blanks keep it from the anchored forms.
std::optional<std::string> compact_db_line(std::string_view line);

// Whether compact_db_line gives the line a record, without writing it.
bool is_db_line(std::string_view line);

}  // namespace brevora
