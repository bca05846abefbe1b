#pragma once
// The summary line that the stack-trace plugins append after a text: how many exceptions of
// each type it names, "[SUMMARY] 3 exceptions: 2 KeyError, 1 ValueError".

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brevora {

// Appends "[SUMMARY] N exceptions: " with N the sum of the counts, then "<count> <type>" per type
// joined by ", ", by count from high to low and then by type in byte order, and "\n".
void append_exception_summary(const std::map<std::string_view, std::uint64_t>& counts, std::string& out);

}  // namespace brevora
