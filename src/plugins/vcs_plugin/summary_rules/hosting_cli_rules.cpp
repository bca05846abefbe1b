#include "plugins/vcs_plugin/summary_rules/hosting_cli_rules.hpp"

namespace brevora {

namespace {

// The options keep their surrounding spaces, so an option at the very end of the line or
// written with "=" stays as it is.
using TitleOption = ReplaceAll<" --title ", " -t ">;
using BodyOption = ReplaceAll<" --body ", " -b ">;
using DescriptionOption = ReplaceAll<" --description ", " -d ">;

constexpr VcsSummaryRule kRules[] = {
    whole_line_rule<"gh pr create ", TitleOption, BodyOption>,
    prefix_rule<"Modified files: ", "M {}">,
    whole_line_rule<"gh issue create ", TitleOption, BodyOption>,
    whole_line_rule<"glab mr create ", TitleOption, DescriptionOption, ReplaceAll<" --target-branch ", " -b ">>,
    whole_line_rule<"glab issue create ", TitleOption, DescriptionOption>,
    whole_line_rule<"bitbucket pr create ", TitleOption, DescriptionOption>,
    whole_line_rule<"az repos create ", ReplaceAll<" --name ", " -n ">, ReplaceAll<" --project ", " -p ">,
                    ReplaceAll<" --source-control ", " -s ">>,
    // " --yes" has no trailing space: it also matches at the end of the line.
    whole_line_rule<"az repos delete ", ReplaceFirst<"az repos delete ", "az repos del ">,
                    ReplaceAll<" --project ", " -p ">, ReplaceAll<" --yes", " -y">>,
    prefix_rule<"issue #", "i#{}">,
    prefix_rule<"Labels: ", "labels:{}">,
    prefix_rule<"Assignees: ", "asg:{}">,
    prefix_rule<"Author: ", "au:{}">,
    prefix_rule<"State: ", "st:{}">,
    prefix_rule<"Description: ", "desc:{}">,
    prefix_rule<"Files: ", "files:{}">,
    exact_line_rule<"Public: false", "public:n">,
    exact_line_rule<"Public: true", "public:y">,
    prefix_rule<"Created: ", "created:{}">,
    prefix_rule<"URL: ", "url {}">,
    prefix_rule<"Source: ", "src {}">,
};

}  // namespace

std::span<const VcsSummaryRule> hosting_cli_rules() noexcept { return kRules; }

}  // namespace brevora
