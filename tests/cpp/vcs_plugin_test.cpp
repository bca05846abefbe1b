// The VCS router's shared vocabulary: the tools, the "vcs" route capability and its program
// aliases, echoed command lines, the compaction helpers, the per-thread compaction context
// and the table of per-tool operations.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plugin_config_loader/command_route.hpp"
#include "core/plugin_config_loader/route_table.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_route.hpp"
#include "plugins/vcs_plugin/vcs_tool.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::run_on_threads;
using testing_support::ScopedRouteTable;
using Words = std::vector<std::string>;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A "vcs" capability listing git and svn, without parse hints or aliases.
constexpr std::string_view kGitSvnRoute =
    R"({"name": "vcs", "route": {"command_keywords": ["git", "svn"], "route_group": "vcs"}})";

TEST(VcsTool, NamesInDetectionOrder) {
    std::vector<std::string_view> names;
    for (const VcsTool tool : kVcsTools) names.push_back(vcs_tool_name(tool));
    EXPECT_EQ(names, (std::vector<std::string_view>{"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"}));
    for (std::size_t i = 0; i < kVcsTools.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(kVcsTools[i]), i);
}

TEST(VcsTool, FromName) {
    struct Case {
        std::string_view name;
        std::optional<VcsTool> tool;
    };
    const Case cases[] = {
        {"  Git ", VcsTool::Git},
        {"SUBVERSION", VcsTool::Svn},
        {"Mercurial", VcsTool::Hg},
        {"Perforce", VcsTool::P4},
        {"\tcvs\n", VcsTool::Cvs},
        {"bazaar", VcsTool::Bzr},
        {"bzr", VcsTool::Bzr},
        {"FOSSIL", VcsTool::Fossil},
        {"darcs\u3000", VcsTool::Darcs},
        {"gh", std::nullopt},
        {"git2", std::nullopt},
        {"g it", std::nullopt},
        {"brz", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vcs_tool_from_name(c.name), c.tool) << c.name;
    for (const VcsTool tool : kVcsTools) EXPECT_EQ(vcs_tool_from_name(vcs_tool_name(tool)), tool);
}

// The shipped route file: every VCS program and hosting tool, the options that take a value,
// the aliases, and no intents.
TEST(VcsRoute, ShippedCapability) {
    const RunRouteCapability* cap = vcs_route_capability();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->name, "vcs");
    EXPECT_EQ(cap->route.route_group, "vcs");
    EXPECT_EQ(cap->priority, 10u);
    EXPECT_EQ(cap->route.command_keywords, (Words{"git", "svn", "hg", "p4", "cvs", "bzr", "darcs", "fossil", "gh",
                                                  "glab", "az", "bitbucket", "repo", "gerrit"}));
    EXPECT_EQ(cap->run_parse_hints.at("git").options_with_value, (Words{"-C", "-c", "--git-dir", "--work-tree"}));
    EXPECT_EQ(cap->run_parse_hints.at("hg").options_with_value, (Words{"-R", "--repository", "--cwd", "--config"}));
    EXPECT_EQ(cap->run_parse_hints.at("p4").options_with_value,
              (Words{"-c", "-C", "-d", "-H", "-p", "-P", "-u", "-x"}));
    EXPECT_EQ(cap->run_parse_hints.at("cvs").options_with_value, (Words{"-d", "-T", "-z"}));
    EXPECT_EQ(cap->run_parse_hints.size(), 4u);
    EXPECT_TRUE(cap->run_intents.empty());

    const VcsProgramTools expected = {{"az", VcsTool::Git},   {"bitbucket", VcsTool::Git}, {"brz", VcsTool::Bzr},
                                      {"gerrit", VcsTool::Git}, {"gh", VcsTool::Git},       {"glab", VcsTool::Git},
                                      {"repo", VcsTool::Git}};
    EXPECT_EQ(vcs_program_tools(), expected);
}

TEST(VcsRoute, ShippedTableResolvesCommandLines) {
    struct Case {
        std::string_view line;
        std::optional<std::string> program;
        Words args;
    };
    const Case cases[] = {
        {"git -C /repo -c core.pager=cat status -s", "git", {"status", "-s"}},
        {"git --git-dir /r/.git --work-tree /r log -3", "git", {"log", "-3"}},
        {"hg -R ../repo --config ui.verbose=1 log", "hg", {"log"}},
        {"hg --cwd sub --repository r status", "hg", {"status"}},
        {"p4 -c ws -u bob -p host:1666 opened", "p4", {"opened"}},
        {"p4 -x files.txt -P ticket -H host -d /ws -C utf8 edit", "p4", {"edit"}},
        {"cvs -d /cvsroot -z 3 -T /tmp update -d", "cvs", {"update", "-d"}},
        {"svn -v info", "svn", {"info"}},
        {"bzr status", "bzr", {"status"}},
        {"fossil timeline -n 5", "fossil", {"timeline", "-n", "5"}},
        {"darcs whatsnew -s", "darcs", {"whatsnew", "-s"}},
        {"gh pr list", "gh", {"pr", "list"}},
        {"glab mr list", "glab", {"mr", "list"}},
        {"az repos list", "az", {"repos", "list"}},
        {"bitbucket pr view 3", "bitbucket", {"pr", "view", "3"}},
        {"repo status", "repo", {"status"}},
        {"gerrit push", "gerrit", {"push"}},
        {"brz status", std::nullopt, {}},  // an alias, not a listed program
        {"git -C /repo", std::nullopt, {}},
        {"make all", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<CommandRoute> route = resolve_command_route(c.line);
        ASSERT_EQ(route.has_value(), c.program.has_value()) << c.line;
        if (!route) continue;
        EXPECT_EQ(route->program, *c.program) << c.line;
        EXPECT_EQ(route->args, c.args) << c.line;
    }
}

// A reload of the route table resets the capability and the aliases with it.
TEST(VcsRoute, FollowsTheReloadedTable) {
    {
        const ScopedRouteTable table;
        EXPECT_EQ(vcs_route_capability(), nullptr);
        EXPECT_TRUE(vcs_program_tools().empty());
        EXPECT_EQ(resolve_command_route("git status"), std::nullopt);
    }
    {
        // Another name, grouped "vcs", supplies the aliases.
        const ScopedRouteTable table{
            R"({"name": "scm", "route": {"route_group": "vcs"}, "run_tool_aliases": {"TGit": "git", "x": "svn2"}})"};
        ASSERT_NE(vcs_route_capability(), nullptr);
        EXPECT_EQ(vcs_route_capability()->name, "scm");
        EXPECT_EQ(vcs_program_tools(), (VcsProgramTools{{"tgit", VcsTool::Git}}));
    }
    ASSERT_NE(vcs_route_capability(), nullptr);
    EXPECT_EQ(vcs_route_capability()->name, "vcs");
    EXPECT_EQ(vcs_program_tools().size(), 7u);
}

TEST(VcsRoute, FirstVcsCapabilityByPriority) {
    const RouteTable table = {
        parse_route_capability_json(R"({"name": "build", "priority": 50, "route": {"route_group": "make"}})"),
        parse_route_capability_json(R"({"name": "scm", "priority": 20, "route": {"route_group": "vcs"}})"),
        parse_route_capability_json(R"({"name": "vcs", "priority": 10, "route": {}})"),
    };
    const std::optional<RunRouteCapability> cap = init_vcs_route_capability(table);
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->name, "scm");
    EXPECT_EQ(init_vcs_route_capability(fallback_capability()), std::nullopt);
    // Name and group compare exactly.
    EXPECT_EQ(init_vcs_route_capability({parse_route_capability_json(R"({"name": "VCS", "route": {}})")}),
              std::nullopt);
}

TEST(VcsRoute, BuildProgramTools) {
    const std::map<std::string, std::string, std::less<>> aliases = {
        {"TGit", "git"}, {"sub", " Subversion "}, {"hg2", "hg"}, {"x", "unknown"}, {"empty", ""}};
    const VcsProgramTools tools = build_vcs_program_tools(aliases);
    EXPECT_EQ(tools, (VcsProgramTools{{"hg2", VcsTool::Hg}, {"sub", VcsTool::Svn}, {"tgit", VcsTool::Git}}));
    // Any ASCII case finds a key.
    EXPECT_EQ(tools.find("TGIT")->second, VcsTool::Git);
    EXPECT_EQ(tools.find("tgi"), tools.end());
    EXPECT_EQ(tools.find("tgitx"), tools.end());
}

TEST(VcsRoute, ToolFromProgramName) {
    struct Case {
        std::string_view word;
        std::optional<VcsTool> tool;
    };
    {
        const ScopedRouteTable table;
        const Case cases[] = {
            {"GIT", VcsTool::Git},  {"bazaar", VcsTool::Bzr}, {"tortoisegit", std::nullopt},
            {"gh", std::nullopt},   {" svn ", VcsTool::Svn},  {"", std::nullopt},
        };
        for (const Case& c : cases) EXPECT_EQ(vcs_tool_from_program_name(c.word), c.tool) << c.word;
    }
    {
        // The aliases come first, so they can send a tool's own name to another tool.
        const ScopedRouteTable table{
            R"({"name": "vcs", "route": {}, "run_tool_aliases": {"tgit": "git", "hg": "git"}})"};
        const Case cases[] = {
            {"TGit", VcsTool::Git}, {"hg", VcsTool::Git}, {"HG", VcsTool::Git}, {"svn", VcsTool::Svn}};
        for (const Case& c : cases) EXPECT_EQ(vcs_tool_from_program_name(c.word), c.tool) << c.word;
    }
    const Case shipped[] = {{"gh", VcsTool::Git}, {"Gerrit", VcsTool::Git}, {"BRZ", VcsTool::Bzr}, {"p4", VcsTool::P4}};
    for (const Case& c : shipped) EXPECT_EQ(vcs_tool_from_program_name(c.word), c.tool) << c.word;
}

TEST(VcsCommandLine, FirstNonEmptyLine) {
    struct Case {
        std::string_view text;
        std::string_view line;
    };
    const Case cases[] = {
        {"\n  \n\t  git status  \r\nx", "git status  "},
        {"a\r", "a\r"},
        {"", ""},
        {"\n\n", ""},
        {" \r\n\u00a0\n", ""},
        {"\r\n\rgit log\n", "git log"},  // a lone "\r" is white space
        {"\u2003x y\nz", "x y"},
        {"first\nsecond", "first"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_non_empty_line(c.text), c.line) << c.text;
}

TEST(VcsCommandLine, ParsesTheEchoedLine) {
    const ScopedRouteTable table{kGitSvnRoute};
    struct Case {
        std::string text;
        std::optional<VcsCommandLine> command;
    };
    const Case cases[] = {
        {"git status\nOn branch main", VcsCommandLine{"git", "status", {}}},
        {std::string(kBom) + "GIT Log --oneline -3\r\r\n", VcsCommandLine{"git", "log", {"--oneline", "-3"}}},
        {"  " + std::string(kBom) + "svn info", VcsCommandLine{"svn", "info", {}}},
        {std::string(kBom) + std::string(kBom) + "\tgit diff HEAD~1\r", VcsCommandLine{"git", "diff", {"head~1"}}},
        {"\n\n  /usr/bin/Git.EXE -p Show  X \n", VcsCommandLine{"git", "show", {"x"}}},
        {"On branch main", std::nullopt},
        {"hg status", std::nullopt},
        {"git", std::nullopt},
        {"git commit -m \"unclosed", std::nullopt},
        {std::string(kBom) + "\r\ngit status", std::nullopt},  // only the first non-empty line counts
        {"x " + std::string(kBom) + "git status", std::nullopt},
        {"", std::nullopt},
        {"\n \n", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<VcsCommandLine> command = parse_vcs_command_line(c.text);
        ASSERT_EQ(command.has_value(), c.command.has_value()) << c.text;
        if (!command) continue;
        EXPECT_EQ(command->program, c.command->program) << c.text;
        EXPECT_EQ(command->subcommand, c.command->subcommand) << c.text;
        EXPECT_EQ(command->args, c.command->args) << c.text;
    }
}

TEST(VcsCommandLine, Predicates) {
    const ScopedRouteTable table{kGitSvnRoute};
    EXPECT_TRUE(is_vcs_command("git status\n", "git", "status"));
    EXPECT_FALSE(is_vcs_command("git status\n", "git", "Status"));
    EXPECT_FALSE(is_vcs_command("git status\n", "svn", "status"));
    EXPECT_FALSE(is_vcs_command("On branch main\n", "git", "status"));
    EXPECT_TRUE(is_vcs_program("SVN up\n", "svn"));
    EXPECT_FALSE(is_vcs_program("svn\n", "svn"));

    struct Case {
        std::string_view text;
        std::string_view subcommand;
        std::string_view arg;
        bool holds;
    };
    const Case cases[] = {
        {"git rebase -i HEAD~3", "rebase", "-i", true},
        {"git rebase --onto x -i", "rebase", "-i", false},
        {"git rebase", "rebase", "-i", false},
        {"git stash list\nstash@{0}: WIP", "stash", "list", true},
        {"git stash pop", "stash", "list", false},
        {"svn stash list", "stash", "list", false},
        {"git REBASE --Interactive", "rebase", "--interactive", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_git_command_with_arg(c.text, c.subcommand, c.arg), c.holds) << c.text;
}

TEST(VcsCompactionHelpers, GuardNoInflation) {
    struct Case {
        std::string_view input;
        std::string_view compacted;
        std::string_view result;
    };
    const Case cases[] = {
        {"abc\n", "abcd", "abc\n"},
        {"abc", "abc\n\n", "abc\n\n"},    // longer only by its line ends
        {"abc", "\r\n", "\r\n"},          // measures 0 bytes
        {"", "\n\r\n", ""},               // measures 1 byte
        {"a", "\n\r\n", "\n\r\n"},
        {"", "\nx\r\n", ""},              // measures 2 bytes
        {"a\r\n", "ab", "a\r\n"},
        {"a\r\n\r\n", "ab", "ab"},        // the input measures 3 ("a\r\n")
        {"long input\n", "short", "short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard_vcs_no_inflation(c.input, std::string(c.compacted)), c.result) << c.input << "|" << c.compacted;
    }
}

TEST(VcsCompactionHelpers, SameWordsIgnoringCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    const Case cases[] = {
        {"M  a.c\n", "m a.c", true},
        {"a b", "ab", false},
        {"", " \t\n", true},
        {"x", "", false},
        {"\u00a0One\u3000TWO ", "one two", true},
        {"caf\u00c9", "caf\u00e9", false},  // only ASCII letters fold
        {"a b c", "a b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(same_words_ignoring_case(c.a, c.b), c.same) << c.a << "|" << c.b;
}

TEST(VcsCompactionHelpers, SplitRevisionPairHeader) {
    using Pair = std::pair<std::string, std::string>;
    struct Case {
        std::string_view line;
        std::optional<Pair> sides;
    };
    const Case cases[] = {
        {"==== //depot/main/a.c#3 - /home/u/ws/a.c ====", Pair{"//depot/main/a.c#3", "/home/u/ws/a.c"}},
        {"==== a#1 - b ====", Pair{"a#1", "b"}},
        {"  ====a - b#2====\r", Pair{"a", "b#2"}},
        {"==== a#1 - b - c ====", Pair{"a#1", "b - c"}},
        {"====a#1  -  b", Pair{"a#1", "b"}},
        {"==== a - b ====", std::nullopt},
        {"=== a#1 - b", std::nullopt},
        {"==== a#1 -b", std::nullopt},
        {"==== a#1 - ====", std::nullopt},
        {"==== - b#1 ====", std::nullopt},
        {"====", std::nullopt},
        {"x ==== a#1 - b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(split_revision_pair_header(c.line), c.sides) << c.line;
}

TEST(VcsModeHint, ZeroUntilSetAndRestoredAfterTheScope) {
    EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::None);
    EXPECT_FALSE(vcs_mode_hint().ai_compaction);
    {
        const ScopedVcsModeHint outer(VcsHintKind::Diff, true);
        EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Diff);
        EXPECT_TRUE(vcs_mode_hint().ai_compaction);
        {
            const ScopedVcsModeHint inner(std::uint8_t{2}, false);
            EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Log);
            EXPECT_FALSE(vcs_mode_hint().ai_compaction);
        }
        EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Diff);
        EXPECT_TRUE(vcs_mode_hint().ai_compaction);
    }
    EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::None);
    EXPECT_FALSE(vcs_mode_hint().ai_compaction);
}

TEST(VcsModeHint, KindsFromFiveUpReadAsNone) {
    const std::pair<std::uint8_t, VcsHintKind> cases[] = {
        {0, VcsHintKind::None},  {1, VcsHintKind::Status}, {2, VcsHintKind::Log},  {3, VcsHintKind::Diff},
        {4, VcsHintKind::Other}, {5, VcsHintKind::None},   {7, VcsHintKind::None}, {255, VcsHintKind::None},
    };
    for (const auto& [stored, read] : cases) {
        const ScopedVcsModeHint hint(stored, true);
        EXPECT_EQ(vcs_mode_hint().hint_kind, read) << int{stored};
        EXPECT_TRUE(vcs_mode_hint().ai_compaction);
    }
}

TEST(VcsModeHint, EachThreadHasItsOwn) {
    const ScopedVcsModeHint hint(VcsHintKind::Status, true);
    std::vector<std::pair<VcsHintKind, bool>> seen(4);
    run_on_threads(4, [&](int t) {
        const VcsModeHint fresh = vcs_mode_hint();
        const ScopedVcsModeHint own(static_cast<std::uint8_t>(t), t % 2 == 0);
        seen[t] = {vcs_mode_hint().hint_kind, vcs_mode_hint().ai_compaction};
        EXPECT_EQ(fresh.hint_kind, VcsHintKind::None);
        EXPECT_FALSE(fresh.ai_compaction);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<VcsHintKind, bool>>{
                        {VcsHintKind::None, true}, {VcsHintKind::Status, false},
                        {VcsHintKind::Log, true}, {VcsHintKind::Diff, false}}));
    EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Status);
    EXPECT_TRUE(vcs_mode_hint().ai_compaction);
}

TEST(VcsToolOperations, EmptyMembers) {
    const VcsToolOperations empty{};
    const std::string text = "svn update\nU    a.c\n";
    for (const VcsBlockTest test : {empty.is_gh_log_block, empty.is_svn_status_block, empty.is_hg_log_block,
                                    empty.is_p4_fstat_block, empty.is_cvs_log_block, empty.is_darcs_status_block}) {
        EXPECT_FALSE(test(text));
    }
    EXPECT_FALSE(empty.is_p4_subcommand("p4 where\n", "where"));
    for (const VcsTextOperation operation :
         {empty.compact_gerrit_other_for_ai, empty.compact_svn_diff_for_ai, empty.svn_update_parser,
          empty.hg_transplant_parser, empty.compact_p4_diff_for_ai, empty.compact_cvs_history_lines,
          empty.bzr_branch_parser, empty.fossil_sync_parser, empty.darcs_obliterate_parser}) {
        EXPECT_EQ(operation(text), text);
        EXPECT_EQ(operation(""), "");
    }
}

// A fake that records what it was handed.
std::string g_handed;
std::string recording_diff(std::string_view text) {
    g_handed = text;
    return "[diff]";
}

TEST(VcsToolOperations, ScopedFakesAndRestore) {
    const VcsToolOperations& shipped = vcs_tool_operations();
    EXPECT_EQ(&vcs_tool_operations(), &shipped);  // one table for the process
    {
        VcsToolOperations fake = vcs_tool_operations();
        fake.compact_svn_diff_for_ai = recording_diff;
        fake.is_hg_log_block = [](std::string_view text) { return text.starts_with("hg log"); };
        const ScopedVcsToolOperations use(fake);
        fake.compact_svn_diff_for_ai = unchanged_vcs_text;  // the scope holds its own copy

        EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("svn diff\n"), "[diff]");
        EXPECT_EQ(g_handed, "svn diff\n");
        EXPECT_TRUE(vcs_tool_operations().is_hg_log_block("hg log -l 3"));
        {
            const ScopedVcsToolOperations none(VcsToolOperations{});
            EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("x"), "x");
            EXPECT_FALSE(vcs_tool_operations().is_hg_log_block("hg log -l 3"));
        }
        EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("x"), "[diff]");
    }
    EXPECT_EQ(&vcs_tool_operations(), &shipped);
}

}  // namespace
}  // namespace brevora
