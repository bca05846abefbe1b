#include "plugins/rust_go_plugin/rust_error_stats.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

constinit const LazyRegex kErrorCode{R"(error\[(?P<code>E\d+)\])"};

struct CodeCount {
    std::string_view code;
    std::uint64_t count = 0;
};

}  // namespace

std::string extract_error_code_stats(std::string_view text) {
    const DiagSpan span{kTarget, "extract_error_code_stats", DiagLevel::Trace};
    std::vector<CodeCount> codes;
    std::unordered_map<std::string_view, std::size_t> index;
    Captures caps;
    for (const std::string_view line : lines(text)) {
        if (!contains(line, "error[E") || !kErrorCode->captures_at(line, 0, caps)) continue;
        const auto [found, fresh] = index.try_emplace(*caps.name("code"), codes.size());
        if (fresh) codes.push_back({found->first, 0});
        ++codes[found->second].count;
    }
    if (codes.empty()) return {};
    std::stable_sort(codes.begin(), codes.end(), [](const CodeCount& a, const CodeCount& b) { return a.count > b.count; });
    std::string record = "[ERROR_STATS] ";
    bool first = true;
    const auto entry_separator = [&] {
        if (!first) record += "; ";
        first = false;
    };
    for (const CodeCount& code : codes) {
        entry_separator();
        fmt::format_to(std::back_inserter(record), "error[{}] occurred {} times", code.code, code.count);
    }
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (t.starts_with("error:") || t.starts_with("For more information")) {
            entry_separator();
            record += t;
        }
    }
    record += '\n';
    return record;
}

}  // namespace brevora
