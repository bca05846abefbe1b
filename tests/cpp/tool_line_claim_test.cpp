/*
 * Checks how a tool's command is recognised at the start of a line and how a claim over a whole
 * text is answered from its lines. The first test gives single lines to runs_command, with and
 * without a list of subcommands. The second wraps runs_command in a predicate and asks
 * holds_tool_line for the same answer three ways: with the openings, with the literals alone, and
 * with a line table.
 */
#include "plugins/plugin_common/tool_line_claim.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/utils/line_table.hpp"
#include "core/utils/literal_matcher.hpp"

namespace brevora {
namespace {

// The word after the program must equal one of these in full: "helm install" matches, "helm
// installer" does not.
constexpr std::string_view kHelmCommands[] = {"install", "upgrade"};

TEST(ToolLineClaim, RunsCommandReadsTheProgramAndItsSubcommandBehindAPrompt) {
    const struct {
        std::string_view line;  // as a ToolLine holds it: its opening white space removed
        bool helm_install_or_upgrade;
        bool ansible_playbook;
    } cases[] = {
        {"helm install shop ./charts/shop", true, false},
        {"$ helm upgrade shop .", true, false},
        {"% helm install a", true, false},
        {"# helm install a", true, false},
        {"$   helm \t upgrade a", true, false},
        {"dev@box:~/api$ helm install a", true, false},
        {"helm install", true, false},
        {"helm\tinstall", true, false},
        {"helm", false, false},
        {"$ helm", false, false},
        {"helm status shop", false, false},
        {"helm installer", false, false},
        {"helmfile install", false, false},
        {"Helm install", false, false},
        {"echo helm install", false, false},
        {"$helm install", false, false},
        {"dev@box~$ helm install", false, false},
        {"ansible-playbook", false, true},
        {"$ ansible-playbook -i inventory.ini site.yml", false, true},
        {"ansible-playbook\tsite.yml", false, true},
        {"ansible-playbooks site.yml", false, false},
        {"", false, false},
        {"$ ", false, false},
    };
    for (const auto& c : cases) {
        const ToolLine line{c.line, {}};
        EXPECT_EQ(runs_command(line, "helm", kHelmCommands), c.helm_install_or_upgrade) << c.line;
        // Without a subcommand list the program name alone is enough, so a bare "ansible-playbook"
        // matches while a bare "helm" above does not.
        EXPECT_EQ(runs_command(line, "ansible-playbook"), c.ansible_playbook) << c.line;
    }
}

// A claim whose tool lines hold one of its literals, as holds_tool_line with openings needs.
bool is_helm_command_line(const ToolLine& line) { return runs_command(line, "helm", kHelmCommands); }

// "NAME: " stands here although the predicate accepts helm commands alone, so "NAME: shop" passes
// the literals and still holds no tool line.
constexpr std::string_view kLiterals[] = {"helm", "NAME: "};
constexpr ToolLineOpenings kOpenings{kLiterals};

TEST(ToolLineClaim, ReadingTheFirstLineFirstKeepsTheAnswer) {
    const LiteralMatcher literals(kLiterals);
    const struct {
        std::string_view text;
        bool opens;
        bool holds;
    } cases[] = {
        {"$ helm install shop .\nNAME: shop\n", true, true},
        {"helm upgrade shop .", true, true},
        {"helm status shop\n$ helm upgrade shop .\n", true, true},
        {"helm status shop\nhelm list\n", true, false},
        {"NAME: shop\n", true, false},
        {"heap\n  helm install a\r\n", false, true},
        {"$ make\nhelm install a", false, true},
        {"$helm install a", false, false},
        {"h", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // An opening is a hint and not the answer. "helm status shop" opens but holds no claimed
        // line, while "$ make\nhelm install a" does not open and yet holds one on its second line.
        EXPECT_EQ(kOpenings.open(c.text), c.opens) << c.text;
        EXPECT_EQ(holds_tool_line(c.text, literals, kOpenings, is_helm_command_line), c.holds) << c.text;
        EXPECT_EQ(holds_tool_line(c.text, literals, is_helm_command_line), c.holds) << c.text;
        LineTableLease lease(c.text);  // the lines read from a table instead
        EXPECT_EQ(holds_tool_line(c.text, literals, is_helm_command_line, &lease.table()), c.holds)
            << c.text;
    }
}

}  // namespace
}  // namespace brevora
