#pragma once
// Finding compiler flags in a text: the matches of the compiler-flag expression, found with a
// byte scanner over ASCII text and with the expression itself where non-ASCII text is involved.

#include <string>
#include <string_view>
#include <vector>

namespace brevora {

inline constexpr const char* kCompilerFlagPattern =
    R"((-[DIULfWom][\w\.\-\+=]+|-std=\w+|-O[0-9z]+|-Wall|-Wextra|-fPIC|-fomit-frame-pointer|-pipe))";

// Every non-overlapping match of kCompilerFlagPattern in `text`, left to right.
std::vector<std::string> find_compiler_flags(std::string_view text);

}  // namespace brevora
