#include "plugins/bazel_plugin/bazel_claim.hpp"

#include <bit>
#include <cstdint>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "plugins/bazel_plugin/bazel_lines.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"
#include "plugins/plugin_common/transcript_command.hpp"

namespace brevora {

namespace {

// A literal of each line that the claim counts: the command's word and each run form.
constexpr std::string_view kRunLiterals[] = {
    "bazel", "INFO: Analyzed ", "INFO: Found ", "INFO: Elapsed time: ", "INFO: Build completed",
    "NOT complete successfully", "Target //", "Target @", "Executed ",
};
constinit const Lazy<LiteralMatcher> g_run_literals{[] { return LiteralMatcher(kRunLiterals); }};

// Bazel's output opens with its command line or one of its "INFO:" lines most often.
constexpr std::string_view kOpeningWords[] = {"bazel", "INFO: "};
constexpr ToolLineOpenings kOpenings{kOpeningWords};

constexpr std::string_view kClaimedCommands[] = {"build", "test"};

// Run forms of three different kinds are evidence without the command line.
constexpr int kFormsWithoutCommand = 3;

}  // namespace

bool holds_bazel_run(std::string_view text) {
    TranscriptCommands commands(text);
    bool command = false;
    std::uint32_t forms = 0;  // a bit for each BazelForm seen
    return holds_tool_line(text, *g_run_literals, kOpenings, [&](const ToolLine& line) {
        const std::optional<std::string_view> typed = commands.command(line);
        if (typed && runs_command(*typed, "bazel", kClaimedCommands)) {
            command = true;
        } else if (const BazelForm form = bazel_run_form(trim_end(behind_time_stamp(line.text)));
                   form != BazelForm::none) {
            forms |= 1u << static_cast<unsigned>(form);
        }
        return (command && forms != 0) || std::popcount(forms) >= kFormsWithoutCommand;
    });
}

ClaimLiterals bazel_run_literals() noexcept { return ClaimLiterals::any_of(kRunLiterals); }

}  // namespace brevora
