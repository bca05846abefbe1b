#pragma once
// Two text passes of the VCS router: date-times shortened to "20240115 10:30", and the
// leading indentation of a line shortened while a diff line keeps its first column.

#include <string>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

// Every date-time "YYYY-MM-DD hh:mm[:ss]" (or with "/" in the date, or "T" between date and
// time) becomes "YYYYMMDD hh:mm": the seconds go, whatever follows them stays
// ("2024-01-15T10:30:45.123Z" gives "20240115 10:30.123Z"). Date and time are joined by "T"
// and white space other than line feeds and carriage returns, so a date that ends one line
// never takes the time that begins the next. No boundary is needed before the year.
std::string compact_datetimes(std::string text);

// One line (without its line end) with shorter indentation, unless `keep_indentation` (a
// Python file's diff) is set:
// - a line whose content holds ".." and begins with an ASCII letter or digit loses all its
//   leading white space ("   3f2a1b9..8c7d6e5  main -> main");
// - diff headers and hunk lines ("+++", "---", "@@", "diff --") stay;
// - a line that begins with " ", "+" or "-" keeps that column; an even run of spaces after it
//   is divided by four (a multiple of four) or by two, an odd run or a single space stays;
// - other leading white space of two bytes or more becomes one space.
CowText compact_leading_indent(std::string_view line, bool keep_indentation);

}  // namespace brevora
