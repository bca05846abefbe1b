/*
 * Shortens two kinds of repetitive build output: resource-removal warnings and blocks of
 * environment variables. Both passes split the text into lines, find the longest run of matching
 * lines from the current position, then either copy the run or replace it with one bracketed line,
 * and go on behind it. Other lines pass through in order.
 */
#include "plugins/android_gradle_plugin/android_passes.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kResourceWarning{
    R"((?P<pre>warn: removing resource )(?P<pkg>[\w\.]+):(?P<type>\w+)/(?P<name>\w+)(?P<post> without default value\.))"};
constinit const LazyRegex kEnvVariable{R"(^([A-Z0-9_]+)=(.*)$)"};

// Runs up to this length are copied; longer ones fold.
constexpr std::size_t kResourceRunKept = 5;
constexpr std::size_t kEnvRunKept = 8;

// The variables an environment fold names when the dump is part of a longer text.
constexpr std::array<std::string_view, 6> kKeyVariables = {
    "JOB_NAME", "WORKSPACE", "GIT_BRANCH", "BUILD_NUMBER", "ANDROID_HOME", "BUILD_TIMESTAMP",
};

// Holds views into the line, so it is valid no longer than the text being folded.
struct ResourceWarning {
    std::string_view package;
    std::string_view name;
};

std::optional<ResourceWarning> resource_warning(std::string_view line) {
    Captures caps;
    // The plain substring search spares most lines the regex. Both groups are mandatory in the
    // pattern, so they can be dereferenced after a match.
    if (!contains(line, "warn: removing resource ") || !kResourceWarning->captures_at(line, 0, caps)) return std::nullopt;
    return ResourceWarning{*caps.name("pkg"), *caps.name("name")};
}

bool is_env_variable_line(std::string_view line) {
    // The emptiness test must come before line[0]. The first-character and "=" tests follow from
    // the pattern and merely avoid running it.
    return !line.empty() && (is_ascii_upper(line[0]) || is_ascii_digit(line[0]) || line[0] == '_') &&
           contains(line, '=') && kEnvVariable->is_match(line);
}

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

}  // namespace

std::string aggregate_resource_warnings(std::string_view text, std::span<const std::uint32_t> feeds) {
    const std::vector<std::string_view> lines = split_lines(text, feeds);
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::optional<ResourceWarning> first = resource_warning(lines[i]);
        if (!first) {
            append_line(out, lines[i++]);
            continue;
        }
        std::string_view last = first->name;
        std::size_t end = i + 1;
        for (; end < lines.size(); ++end) {
            const std::optional<ResourceWarning> next = resource_warning(lines[end]);
            // The resource type is not compared, so strings and layouts of one package share a
            // run. A warning of another package ends the run and starts its own at the next turn
            // of the outer loop.
            if (!next || next->package != first->package) break;
            last = next->name;
        }
        // end is one past the run, so end - i is its length. Six warnings named a to f fold to
        // "[a, ..., f] (total 6)"; five are copied.
        if (end - i <= kResourceRunKept) {
            for (std::size_t k = i; k < end; ++k) append_line(out, lines[k]);
        } else {
            fmt::format_to(std::back_inserter(out),
                           "[RES_WARN_AGG: warn removing resource without default value; {}: [{}, ..., {}] (total {})]\n",
                           first->package, first->name, last, end - i);
        }
        i = end;
    }
    return out;
}

std::string fold_env_block(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < lines.size()) {
        if (!is_env_variable_line(lines[i])) {
            append_line(out, lines[i++]);
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() && is_env_variable_line(lines[end])) ++end;
        if (end - i <= kEnvRunKept) {
            for (std::size_t k = i; k < end; ++k) append_line(out, lines[k]);
        } else {
            // When the dump is all there is, nothing else carries the information, so the filter
            // on key variables is switched off.
            const bool whole_text = i == 0 && end == lines.size();
            std::string key_info;
            for (std::size_t k = i; k < end; ++k) {
                // Cuts at the first "=", which is_env_variable_line has guaranteed, so "A=b=c" has
                // the name "A".
                const std::string_view name = lines[k].substr(0, lines[k].find('='));
                if (!whole_text && std::find(kKeyVariables.begin(), kKeyVariables.end(), name) == kKeyVariables.end()) {
                    continue;
                }
                if (!key_info.empty()) key_info += ", ";
                // Adds the whole line, value included, not just the name.
                key_info += lines[k];
            }
            // The count covers the full run, also the variables that are not listed; key_info is
            // empty when a partial dump holds none of the key variables.
            fmt::format_to(std::back_inserter(out), "[ENV_BLOCK: {} vars (key_info: {})]\n", end - i, key_info);
        }
        i = end;
    }
    return out;
}

}  // namespace brevora
