#include "plugins/bazel_plugin/bazel_claim.hpp"

#include <bit>
#include <cstdint>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "plugins/bazel_plugin/bazel_lines.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"

namespace brevora {

namespace {

// A literal of each line that the claim counts: the command's word and each run form.
constexpr std::string_view kRunLiterals[] = {
    "bazel", "INFO: Analyzed ", "INFO: Found ", "INFO: Elapsed time: ", "INFO: Build completed",
    "NOT complete successfully", "Target //", "Target @", "Executed ",
};
constinit const Lazy<LiteralMatcher> g_run_literals{[] { return LiteralMatcher(kRunLiterals); }};

constexpr std::string_view kClaimedCommands[] = {"build", "test"};

// Run forms of three different kinds are evidence without the command line.
constexpr int kFormsWithoutCommand = 3;

}  // namespace

bool holds_bazel_run(std::string_view text, LineTable* table) {
    // A bit for each BazelForm seen, and bit 0 (BazelForm::none's) for the command line.
    constexpr unsigned kCommand = 1u;
    const auto kinds_of = [](const EvidenceLine& line, ShellTranscript& shell) -> unsigned {
        if (shell.runs(line, "bazel", kClaimedCommands)) return kCommand;
        const BazelForm form = bazel_run_form(trim_end(behind_time_stamp(line.text)));
        return form == BazelForm::none ? 0u : 1u << static_cast<unsigned>(form);
    };
    const auto enough = [](unsigned kinds) {
        const unsigned forms = kinds & ~kCommand;
        return ((kinds & kCommand) != 0 && forms != 0) || std::popcount(forms) >= kFormsWithoutCommand;
    };
    return holds_tool_evidence(text, *g_run_literals, kinds_of, enough, table);
}

ClaimLiterals bazel_run_literals() noexcept { return ClaimLiterals::any_of(kRunLiterals); }

}  // namespace brevora
