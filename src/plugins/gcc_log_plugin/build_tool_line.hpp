#pragma once
// One kept line of a C/C++ build log in its short form: Ninja steps, CTest results, CMake messages,
// linker errors, compiler diagnostics, make directory changes and skipped targets become "$NINJA",
// "$CTEST", "$CMAKE", "$LD", "$GCC", "$MAKE" and "$SKIP" records; other lines get their include
// and library paths interned.
//
//   "[3/10] Building CXX object src/CMakeFiles/app.dir/main.cpp.o" -> "$NINJA 3/10 CXX $P1/main.cpp.o"
//   "1/2 Test #1: unit_basic .......   Passed    0.01 sec"        -> "$CTEST pass #1 unit_basic"
//   "-- The C compiler identification is GNU 13.2.0"               -> "$CMAKE C=GNU 13.2.0"

#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"

namespace brevora {

// The text to write for `line` (without its line end): the line itself when nothing applies,
// otherwise a record placed in `arena`. A blank line gives the empty text. Paths in records
// become dictionary references when a manager is given.
std::string_view compress_build_tool_line(std::string_view line, DictionaryManager* manager, Arena& arena);

}  // namespace brevora
