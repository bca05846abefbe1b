// The VCS router's shared vocabulary: the tools, the "vcs" route capability and its program
// aliases, echoed command lines, the compaction helpers, the per-thread compaction context,
// the table of per-tool operations, tool detection and the output probes, the line and path
// passes, the summariser's head, the header fix-ups and the kind selection.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_config_loader/command_route.hpp"
#include "core/plugin_config_loader/route_table.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/vcs_plugin/summary_rules/git_darcs_command_rules.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_header_fixups.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_output_kind.hpp"
#include "plugins/vcs_plugin/vcs_output_probes.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_route.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"
#include "plugins/vcs_plugin/vcs_tool.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::run_on_threads;
using testing_support::ScopedRouteTable;
using Words = std::vector<std::string>;

// These three bytes are U+FEFF in UTF-8, the byte order mark. The rows below turn the view into a
// std::string before joining it to text, because a string literal and a string_view cannot be
// added directly.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A "vcs" capability listing git and svn, without parse hints or aliases.
constexpr std::string_view kGitSvnRoute =
    R"({"name": "vcs", "route": {"command_keywords": ["git", "svn"], "route_group": "vcs"}})";

// Detection settles an equal score in favour of the tool that comes earlier in kVcsTools, so this
// order is behaviour and not just presentation. Moving an entry changes which tool wins a tie, as
// "bazaar and perforce" shows further down.
TEST(VcsTool, NamesInDetectionOrder) {
    std::vector<std::string_view> names;
    for (const VcsTool tool : kVcsTools) names.push_back(vcs_tool_name(tool));
    EXPECT_EQ(names, (std::vector<std::string_view>{"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"}));
    // The enumerator's number must equal its position in the array, so that a tool can double as
    // an index. A tool inserted in one place and not in the other would break that, although the
    // list of names above might still read correctly.
    for (std::size_t i = 0; i < kVcsTools.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(kVcsTools[i]), i);
}

// A name is trimmed at both ends, with Unicode blanks such as U+3000 counted as white space, and
// then compared whole without regard to ASCII case. White space inside the name is not removed, so
// "g it" is no tool.
TEST(VcsTool, FromName) {
    struct Case {
        std::string_view name;
        std::optional<VcsTool> tool;
    };
    // The long product names (subversion, mercurial, perforce, bazaar) belong to the reader
    // itself. "gh" and "brz" give nothing here because they are aliases from the route table,
    // which this function does not consult; vcs_tool_from_program_name does.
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
    // The round trip guards the pair of functions against drifting apart: whatever name a tool
    // prints must be read back as that same tool.
    for (const VcsTool tool : kVcsTools) EXPECT_EQ(vcs_tool_from_name(vcs_tool_name(tool)), tool);
}

// The shipped route file: every VCS program and hosting tool, the options that take a value,
// the aliases, and no intents.
TEST(VcsRoute, ShippedCapability) {
    // The result is a pointer that is null when the active table holds no such capability, so the
    // ASSERT on the next line has to stop the test before the fields are read.
    const RunRouteCapability* cap = vcs_route_capability();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->name, "vcs");
    EXPECT_EQ(cap->route.route_group, "vcs");
    EXPECT_EQ(cap->priority, 10u);
    EXPECT_EQ(cap->route.command_keywords, (Words{"git", "svn", "hg", "p4", "cvs", "bzr", "darcs", "fossil", "gh",
                                                  "glab", "az", "bitbucket", "repo", "gerrit"}));
    // The options listed here swallow the word after them when the sub-command is looked for. If
    // "-C" were missing, "git -C /repo status" would offer "/repo" as the sub-command. A missing
    // program makes at() throw, which gtest reports as a failure.
    EXPECT_EQ(cap->run_parse_hints.at("git").options_with_value, (Words{"-C", "-c", "--git-dir", "--work-tree"}));
    EXPECT_EQ(cap->run_parse_hints.at("hg").options_with_value, (Words{"-R", "--repository", "--cwd", "--config"}));
    EXPECT_EQ(cap->run_parse_hints.at("p4").options_with_value,
              (Words{"-c", "-C", "-d", "-H", "-p", "-P", "-u", "-x"}));
    EXPECT_EQ(cap->run_parse_hints.at("cvs").options_with_value, (Words{"-d", "-T", "-z"}));
    // The count closes the list: besides the four programs checked above, none has value options,
    // and for the others a leading option is passed over alone, as in "svn -v info".
    EXPECT_EQ(cap->run_parse_hints.size(), 4u);
    EXPECT_TRUE(cap->run_intents.empty());

    // "brz" stands here although it is not among the command keywords. It therefore names a tool
    // to the alias lookup, while a line such as "brz status" still resolves to no route.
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
    // Options before the sub-command are dropped, together with their value where the hints say
    // they take one; from the sub-command on, every word is kept. In "cvs -d /cvsroot -z 3 -T /tmp
    // update -d" the first "-d" goes with "/cvsroot", and the last one stays because it follows
    // "update". A line such as "git -C /repo", with nothing left after its options, is no route at
    // all.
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
        // Both sides must agree on whether there is a route before either optional is read. The
        // ASSERT leaves the test on a mismatch, and the continue below then skips the rows where
        // both are empty.
        ASSERT_EQ(route.has_value(), c.program.has_value()) << c.line;
        if (!route) continue;
        EXPECT_EQ(route->program, *c.program) << c.line;
        EXPECT_EQ(route->args, c.args) << c.line;
    }
}

// A reload of the route table resets the capability and the aliases with it.
TEST(VcsRoute, FollowsTheReloadedTable) {
    {
        // Built without arguments, the scope installs a table with no capabilities, and its
        // destructor brings the earlier table back. The braces matter: the checks after them rely
        // on the scope having ended.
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
        // The key is stored in lower case, and an alias whose target is no known tool is dropped
        // rather than kept empty. "TGit" therefore becomes "tgit", and "x" disappears because
        // "svn2" names nothing.
        EXPECT_EQ(vcs_program_tools(), (VcsProgramTools{{"tgit", VcsTool::Git}}));
    }
    // After both scopes the shipped table is active again. The name and the count of seven aliases
    // show that nothing of the "scm" table was left in the derived data.
    ASSERT_NE(vcs_route_capability(), nullptr);
    EXPECT_EQ(vcs_route_capability()->name, "vcs");
    EXPECT_EQ(vcs_program_tools().size(), 7u);
}

TEST(VcsRoute, FirstVcsCapabilityByPriority) {
    // A capability qualifies by its name or by its route group. Here "build" matches neither way,
    // "scm" matches by group and "vcs" by name, so two of the three qualify and the one listed
    // earlier, with priority 20, is taken. The rows are already written in falling priority.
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
    // The targets go through the same reading as tool names, so " Subversion " is trimmed and
    // folded to svn. The entries pointing at "unknown" and at an empty name yield no tool and are
    // left out, which takes five aliases down to three.
    const std::map<std::string, std::string, std::less<>> aliases = {
        {"TGit", "git"}, {"sub", " Subversion "}, {"hg2", "hg"}, {"x", "unknown"}, {"empty", ""}};
    const VcsProgramTools tools = build_vcs_program_tools(aliases);
    EXPECT_EQ(tools, (VcsProgramTools{{"hg2", VcsTool::Hg}, {"sub", VcsTool::Svn}, {"tgit", VcsTool::Git}}));
    // Any ASCII case finds a key.
    EXPECT_EQ(tools.find("TGIT")->second, VcsTool::Git);
    // The lookup compares whole keys. A shorter word that is a prefix of "tgit" and a longer word
    // that begins with it must both miss, or a similar program name would be sent to the wrong
    // tool.
    EXPECT_EQ(tools.find("tgi"), tools.end());
    EXPECT_EQ(tools.find("tgitx"), tools.end());
}

TEST(VcsRoute, ToolFromProgramName) {
    struct Case {
        std::string_view word;
        std::optional<VcsTool> tool;
    };
    {
        // With an empty table just the tools' own names and long names are left. "gh" is known
        // through an alias alone and so is unknown here, while "bazaar" still works.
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
    // These words are looked up after both scopes have ended, so they use the shipped aliases.
    // "p4" has no alias there and is found through its own name, which shows that the second step
    // still runs when the first finds nothing.
    const Case shipped[] = {{"gh", VcsTool::Git}, {"Gerrit", VcsTool::Git}, {"BRZ", VcsTool::Bzr}, {"p4", VcsTool::P4}};
    for (const Case& c : shipped) EXPECT_EQ(vcs_tool_from_program_name(c.word), c.tool) << c.word;
}

TEST(VcsCommandLine, FirstNonEmptyLine) {
    struct Case {
        std::string_view text;
        std::string_view line;
    };
    // A line ends at "\n" and loses one "\r" in front of it. White space is then removed from its
    // start but not from its end, so the first row keeps the two blanks after "status". In "a\r"
    // no "\n" follows, and the "\r" stays. Lines holding nothing but white space, Unicode blanks
    // included, are passed over.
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
    // The small table keeps the expectations independent of the shipped one. With git and svn
    // listed and nothing else, "hg status" must not parse, and no option takes a value.
    const ScopedRouteTable table{kGitSvnRoute};
    struct Case {
        std::string text;
        std::optional<VcsCommandLine> command;
    };
    // Program, sub-command and arguments come back in lower case, so "HEAD~1" is read as "head~1".
    // Directory and ".exe" are cut from the program, and options ahead of the sub-command are
    // dropped: "/usr/bin/Git.EXE -p Show  X" gives git, show and "x". Byte order marks are
    // accepted at the start of the line even after blanks, which is wider than
    // detect_vcs_tool_from_command_line, where a mark behind white space stays in the word.
    const Case cases[] = {
        {"git status\nOn branch main", VcsCommandLine{"git", "status", {}}},
        {std::string(kBom) + "GIT Log --oneline -3\r\r\n", VcsCommandLine{"git", "log", {"--oneline", "-3"}}},
        {"  " + std::string(kBom) + "svn info", VcsCommandLine{"svn", "info", {}}},
        {std::string(kBom) + std::string(kBom) + "\tgit diff HEAD~1\r", VcsCommandLine{"git", "diff", {"head~1"}}},
        {"\n\n  /usr/bin/Git.EXE -p Show  X \n", VcsCommandLine{"git", "show", {"x"}}},
        // Behind the shell prompt it was pasted with, as detection reads it.
        {"$ git log --oneline -3\n", VcsCommandLine{"git", "log", {"--oneline", "-3"}}},
        {"dev@box:~/shop$ svn info\n", VcsCommandLine{"svn", "info", {}}},
        {"$git status", std::nullopt},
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
        // A wrong parse should name the offending text and end the test here, since reading a
        // member of an empty optional below would be undefined.
        ASSERT_EQ(command.has_value(), c.command.has_value()) << c.text;
        if (!command) continue;
        EXPECT_EQ(command->program, c.command->program) << c.text;
        EXPECT_EQ(command->subcommand, c.command->subcommand) << c.text;
        EXPECT_EQ(command->args, c.command->args) << c.text;
    }
}

// Within a scope a text's command is read once and given again for that very text; a shorter
// view of the same bytes, a copy elsewhere and any text after the scope are read on their own.
TEST(VcsCommandLine, AScopeGivesItsTextsCommandAndNoOther) {
    const ScopedRouteTable table{kGitSvnRoute};
    // The string owns the bytes that all the views below point into. The scope recognises a text
    // by where it lies and how long it is, so the string must stay unchanged and alive while the
    // views are in use.
    const std::string text = "git log --oneline -3\nsvn info\n";
    const std::string_view view = text;
    {
        const VcsCommandScope scope(view);
        ASSERT_TRUE(scope.command());
        EXPECT_EQ(scope.command()->subcommand, "log");
        // Comparing addresses proves that the remembered result itself is handed out. Equal
        // contents would also pass if the command had been parsed a second time.
        EXPECT_EQ(VcsCommandScope::command_of(view), &scope.command());
        EXPECT_TRUE(is_git_command_with_arg(view, "log", "--oneline"));
        // This view starts at the same byte but is three bytes long, so the start address alone
        // must not be enough to match. Otherwise "git" would be given the command of the whole
        // text, with the sub-command "log".
        EXPECT_EQ(VcsCommandScope::command_of(view.substr(0, 3)), nullptr);
        EXPECT_FALSE(parse_vcs_command_line(view.substr(0, 3)));  // "git" alone names no sub-command
        // Equal characters at another address do not match either. A copy is parsed on its own,
        // which costs time but cannot return the result of a different text.
        const std::string copy = text;
        EXPECT_EQ(VcsCommandScope::command_of(copy), nullptr);
        const std::string_view second = view.substr(text.find("svn"));
        {
            // Scopes nest without hiding one another: inside this block both the inner and the
            // outer text still find their own command. When the block ends, the second text is
            // forgotten and the first is not.
            const VcsCommandScope inner(second);
            EXPECT_EQ(parse_vcs_command_line(second)->program, "svn");
            EXPECT_EQ(parse_vcs_command_line(view)->program, "git");  // the outer scope's
        }
        EXPECT_EQ(VcsCommandScope::command_of(second), nullptr);
    }
    EXPECT_EQ(VcsCommandScope::command_of(view), nullptr);
    // Without a scope the parser simply reads the text again, so callers get the same answer
    // either way and the scope affects cost alone.
    EXPECT_EQ(parse_vcs_command_line(view)->subcommand, "log");
}

TEST(VcsCommandLine, Predicates) {
    const ScopedRouteTable table{kGitSvnRoute};
    // The words handed to these predicates are compared exactly with the lower-cased command, so
    // callers have to pass lower case: "Status" does not match a line that says "status". A bare
    // "svn" fails as well, because a line without a sub-command is no command.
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
    // The argument must be the first one after the sub-command, not merely present. "git rebase
    // --onto x -i" has "-i" in third place and fails. The program has to be git, so "svn stash
    // list" fails although svn is in the table and the other two words fit.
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
    // The two texts are compared by length without their final line ends: the closing run of "\n"
    // goes first, then a "\r" before it. The compacted text is kept when its measure is not
    // greater, so equal lengths pass. For "a\r\n\r\n" that leaves "a\r\n", 3 bytes, and "ab" with
    // 2 wins; for "a\r\n" it leaves 1 byte, and the input is returned whole.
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
    // Both texts are cut at white space and compared word by word, so spacing and line ends do not
    // matter but word boundaries do: "a b" differs from "ab". The number of words must agree too,
    // and a text of nothing but blanks equals the empty one.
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
    // After trimming, the line must begin with "====", while the closing marks may be missing. It
    // is cut at the first " - ", so a later one stays in the right side, as in "b - c". Both sides
    // must be non-empty, and at least one must carry a "#" revision; without that, "==== a - b
    // ====" could be any ruled heading.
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
        // The hint is ambient state of the thread, set for as long as this object lives. Readers
        // call vcs_mode_hint() and receive nothing through their parameters.
        const ScopedVcsModeHint outer(VcsHintKind::Diff, true);
        EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Diff);
        EXPECT_TRUE(vcs_mode_hint().ai_compaction);
        {
            // The scope also accepts the raw stored byte, and 2 reads as Log. Its end must bring
            // back the outer pair Diff and true, not the zero state, or a nested compaction would
            // wipe its caller's hint.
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
    // A byte outside 0 to 4 reads as None instead of becoming an enumerator that no case handles.
    // The flag is independent of that: it stays true even when the kind is discarded.
    const std::pair<std::uint8_t, VcsHintKind> cases[] = {
        {0, VcsHintKind::None},  {1, VcsHintKind::Status}, {2, VcsHintKind::Log},  {3, VcsHintKind::Diff},
        {4, VcsHintKind::Other}, {5, VcsHintKind::None},   {7, VcsHintKind::None}, {255, VcsHintKind::None},
    };
    for (const auto& [stored, read] : cases) {
        const ScopedVcsModeHint hint(stored, true);
        // The byte is widened to int because a std::uint8_t streams as a character, which would
        // make the failure message unreadable.
        EXPECT_EQ(vcs_mode_hint().hint_kind, read) << int{stored};
        EXPECT_TRUE(vcs_mode_hint().ai_compaction);
    }
}

TEST(VcsModeHint, EachThreadHasItsOwn) {
    const ScopedVcsModeHint hint(VcsHintKind::Status, true);
    // The vector has its full size before the threads start and each thread writes one element of
    // its own, so no lock is needed. Growing it from the threads would be a data race.
    std::vector<std::pair<VcsHintKind, bool>> seen(4);
    run_on_threads(4, [&](int t) {
        // The value is read before the thread sets its own, to show that a new thread begins at
        // zero and does not inherit Status and true from the thread that started it.
        const VcsModeHint fresh = vcs_mode_hint();
        const ScopedVcsModeHint own(static_cast<std::uint8_t>(t), t % 2 == 0);
        seen[t] = {vcs_mode_hint().hint_kind, vcs_mode_hint().ai_compaction};
        EXPECT_EQ(fresh.hint_kind, VcsHintKind::None);
        EXPECT_FALSE(fresh.ai_compaction);
    });
    // The thread number serves as the stored kind and its parity as the flag: thread 2 gives Log
    // and true, thread 3 gives Diff and false. A shared hint would let the threads overwrite one
    // another's pairs.
    EXPECT_EQ(seen, (std::vector<std::pair<VcsHintKind, bool>>{
                        {VcsHintKind::None, true}, {VcsHintKind::Status, false},
                        {VcsHintKind::Log, true}, {VcsHintKind::Diff, false}}));
    EXPECT_EQ(vcs_mode_hint().hint_kind, VcsHintKind::Status);
    EXPECT_TRUE(vcs_mode_hint().ai_compaction);
}

TEST(VcsToolOperations, EmptyMembers) {
    // A table built from nothing is still callable. Its members are harmless defaults, so callers
    // can use an operation without first asking whether a tool supplied one.
    const VcsToolOperations empty{};
    const std::string text = "svn update\nU    a.c\n";
    // An unset block test answers no, so a tool without its own module never claims a text. The
    // list takes members from several tools, since a single member left without a default would
    // fail when called.
    for (const VcsBlockTest test : {empty.is_gh_log_block, empty.is_svn_status_block, empty.is_hg_log_block,
                                    empty.is_p4_fstat_block, empty.is_cvs_log_block, empty.is_darcs_status_block}) {
        EXPECT_FALSE(test(text));
    }
    EXPECT_FALSE(empty.is_p4_subcommand("p4 where\n", "where"));
    for (const VcsTextOperation operation :
         {empty.compact_gerrit_other_for_ai, empty.compact_svn_diff_for_ai, empty.svn_update_parser,
          empty.hg_transplant_parser, empty.compact_p4_diff_for_ai, empty.compact_cvs_history_lines,
          empty.bzr_branch_parser, empty.fossil_sync_parser, empty.darcs_obliterate_parser}) {
        // An unset text operation returns its input, including the empty one, so passing a text
        // through a tool without a module loses nothing.
        EXPECT_EQ(operation(text), text);
        EXPECT_EQ(operation(""), "");
    }
}

// A fake that records what it was handed.
std::string g_handed;
std::string recording_diff(std::string_view text) {
    // The text is copied into a global string, so the check after the call does not depend on the
    // view still being valid.
    g_handed = text;
    return "[diff]";
}

TEST(VcsToolOperations, ScopedFakesAndRestore) {
    // The reference is taken before any scope exists, so that the last check can compare addresses
    // and show that the very same table is active again, not an equal copy.
    const VcsToolOperations& shipped = vcs_tool_operations();
    EXPECT_EQ(&vcs_tool_operations(), &shipped);  // one table for the process
    {
        // Starting from the active table keeps the shipped operations in place, and just the two
        // members set below differ. A fake built from an empty table would switch off the others
        // as well.
        VcsToolOperations fake = vcs_tool_operations();
        fake.compact_svn_diff_for_ai = recording_diff;
        fake.is_hg_log_block = [](std::string_view text) { return text.starts_with("hg log"); };
        const ScopedVcsToolOperations use(fake);
        // The local variable is changed after the scope was built. The calls below still reach
        // recording_diff, so later edits to the variable have no effect on the installed table.
        fake.compact_svn_diff_for_ai = unchanged_vcs_text;  // the scope holds its own copy

        EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("svn diff\n"), "[diff]");
        EXPECT_EQ(g_handed, "svn diff\n");
        EXPECT_TRUE(vcs_tool_operations().is_hg_log_block("hg log -l 3"));
        {
            // An inner scope replaces the whole table and does not merge with the outer one: the
            // hg test set in the fake answers no here. After the block the outer fake is active
            // again, not the shipped table.
            const ScopedVcsToolOperations none(VcsToolOperations{});
            EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("x"), "x");
            EXPECT_FALSE(vcs_tool_operations().is_hg_log_block("hg log -l 3"));
        }
        EXPECT_EQ(vcs_tool_operations().compact_svn_diff_for_ai("x"), "[diff]");
    }
    EXPECT_EQ(&vcs_tool_operations(), &shipped);
}

// ---- Detection --------------------------------------------------------------------------------

std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// A plugin with the defaults only: no layers, no variable, warnings kept.
VcsPlugin defaults_plugin(std::vector<std::string>* warnings = nullptr) {
    // The environment reader always answers that a variable is unset, so the developer's own
    // settings cannot change a result. The callback keeps the caller's pointer, so a vector passed
    // in has to live as long as warnings may still arrive; with a null pointer they are dropped.
    return VcsPlugin(VcsConfigSources{std::nullopt, no_env, [warnings](std::string_view line) {
                                          if (warnings != nullptr) warnings->emplace_back(line);
                                      }});
}

TEST(VcsDetection, ToolFromCommandLine) {
    struct Case {
        std::string text;
        std::optional<VcsTool> tool;
    };
    // Only the first line that is not blank is considered, after a shell prompt if there is one.
    // The prompt mark must be followed by a blank, which rules out "$git status", and a
    // "user@host" part must be joined to its mark, which rules out "dev@build $ git status".
    // Directory, quotes and ".exe" are cut from the first word. Case is folded for a path or a
    // Windows name but not for a bare word, so that a sentence opening with "Git" is not taken for
    // a command.
    const Case cases[] = {
        {"\n  \n  git status\n", VcsTool::Git},
        {std::string(kBom) + "\ngit status", std::nullopt},  // a line of a mark alone has no word
        {std::string(kBom) + std::string(kBom) + "git status\r\r", VcsTool::Git},
        {"  " + std::string(kBom) + "git status", std::nullopt},  // the mark after white space stays
        {"git commit -m 'unclosed", std::nullopt},
        {"C:\\Tools\\SVN.EXE info\nPath: x", VcsTool::Svn},
        {"\"/usr/bin/git\" status", VcsTool::Git},
        {"gh pr list", VcsTool::Git},
        {"brz log", VcsTool::Bzr},
        {"mercurial x", VcsTool::Hg},
        // A capitalised bare word opens a sentence, not a command; a path or a Windows name
        // may carry capitals (above).
        {"Mercurial x", std::nullopt},
        {"Git - fast, scalable, distributed revision control system", std::nullopt},
        {"CVS users may also want to read the migration guide", std::nullopt},
        {"\"Git\" is a name", std::nullopt},
        {"make all\ngit status", std::nullopt},
        {"", std::nullopt},
        // The shell prompt a command line was pasted with is skipped before its first word.
        {"$ git log --stat\ncommit 1234567", VcsTool::Git},
        {"\n% hg status\nM a.c", VcsTool::Hg},
        {"# svn info", VcsTool::Svn},
        {"dev@build:~/shop$ git log --oneline", VcsTool::Git},
        {"root@box:/srv/repo# cvs -z 3 update -d", VcsTool::Cvs},
        {"  $  git status", VcsTool::Git},
        {"$git status", std::nullopt},
        {"> git status", std::nullopt},
        {"$ ls -la\ngit status", std::nullopt},
        {"dev@build $ git status", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_vcs_tool_from_command_line(c.text), c.tool) << c.text;

    // The scope begins after the loop because the rows with "gh" and "brz" need the shipped
    // aliases. Without them "gh" is unknown, while "bazaar" is a built-in name and still found.
    const ScopedRouteTable none;
    EXPECT_EQ(detect_vcs_tool_from_command_line("gh pr list"), std::nullopt);
    EXPECT_EQ(detect_vcs_tool_from_command_line("bazaar log"), VcsTool::Bzr);
}

TEST(VcsDetection, DetectTool) {
    const VcsPlugin plugin = defaults_plugin();
    struct Case {
        std::string_view text;
        std::optional<VcsTool> tool;
    };
    // A first line that splits into words decides alone: "On branch main" names no tool, so the
    // result is empty whatever follows. The other rows open with "It's" or a lone quote, whose
    // unclosed quotation makes the line no command, and then the contents are scored. In "bazaar
    // and perforce" both tools score the same, and p4 stands before bzr in kVcsTools.
    const Case cases[] = {
        {"git status\nOn branch main", VcsTool::Git},
        {"C:\\Tools\\SVN.EXE info\nPath: x", VcsTool::Svn},
        {"On branch main\nChanges not staged for commit:", std::nullopt},  // the first line names no tool
        {"diff --git a/x b/x\n@@ -1 +1 @@", std::nullopt},
        {"", std::nullopt},
        {"It's done\ndiff --git a/x b/x", VcsTool::Git},
        {"It's done\nr12 | bob | 2024", VcsTool::Svn},
        {"It's done\n@@ -1 +1 @@", VcsTool::Svn},
        {"It's done\nchangeset: 3:abc", VcsTool::Hg},
        {"It's done\nChange 7 on 2024/01/01 by bob", VcsTool::P4},
        {"It's done\ngh pr list", std::nullopt},
        {"It's done\nfatal: not a git repository", VcsTool::Git},
        {"It's done\nbazaar and perforce", VcsTool::P4},  // a tie: the earlier tool
        {".exe x\nchangeset: 3:abc", VcsTool::Hg},         // the first word normalises to nothing
        {".exe x", std::nullopt},
        {"It's\nM  src/a.c", VcsTool::Git},
        {"It's\nX  src/a.c\nX  src/b.c", VcsTool::Hg},  // a status code the git pattern does not know
        // A module whose docstring leaves a quote open and holds lines that begin with a status
        // letter, a status word or a heading: prose and code, no listing.
        {"\"\"\"Messages of the order service.\n\nA message may hold fields in braces:\n"
         "M is the month and D the day.\nadded: 2024-05-01\nDELETED = \"deleted\"\n\"\"\"\n",
         std::nullopt},
        {"It's\nsvn: E155007: not a working copy\nsvn status", VcsTool::Svn},
    };
    // The same without route files and with the shipped one: the command line is read
    // without the route table, and "gh" is only the first line's program.
    for (const Case& c : cases) EXPECT_EQ(detect_vcs_tool(plugin, c.text), c.tool) << c.text;
    const ScopedRouteTable none;
    for (const Case& c : cases) EXPECT_EQ(detect_vcs_tool(plugin, c.text), c.tool) << c.text;
}

TEST(VcsDetection, ScoresFollowTheOverrides) {
    const ScopedRouteTable none;
    VcsPlugin plugin = defaults_plugin();
    VcsOverrideConfig empty_hg;
    // An empty phrase is contained in any text, so this override gives hg a hit even on the empty
    // text, where no other tool finds anything. Replacing a tool's phrases is thus enough to
    // change the result without any route file.
    empty_hg.signatures = {{"hg", {""}}};
    plugin.apply_override(empty_hg, [](std::string_view) {});
    EXPECT_EQ(detect_vcs_tool(plugin, ""), VcsTool::Hg);  // the empty phrase always counts

    // A signature hit alone scores 2; a sub-command word adds 1 and breaks the tie.
    VcsPlugin scored = defaults_plugin();
    // The lone apostrophe makes the first line unreadable as a command, so scoring is reached.
    // Each of the two names is worth 2, and the tie goes to p4. In the next check the word "pull",
    // with white space on both sides, adds 1 for bzr, and 3 beats 2.
    EXPECT_EQ(detect_vcs_tool(scored, "'\nbazaar perforce\n"), VcsTool::P4);
    EXPECT_EQ(detect_vcs_tool(scored, "'\nbazaar perforce\n pull \n"), VcsTool::Bzr);
    VcsOverrideConfig no_words;
    // An override with an empty list means no words at all. It must be stored as an empty list,
    // not read as "nothing given, keep the default"; the checks below verify that, and that the
    // scores fall back to 2 against 2.
    no_words.command_whitelists = {{"bzr", {}}};
    scored.apply_override(no_words, [](std::string_view) {});
    ASSERT_NE(scored.command_whitelists().find(VcsTool::Bzr), nullptr);
    EXPECT_TRUE(scored.command_whitelists().find(VcsTool::Bzr)->empty());
    EXPECT_EQ(detect_vcs_tool(scored, "'\nbazaar perforce\n pull \n"), VcsTool::P4);
}

// A list's index is made when the list is given: a copy of the lists, a list replaced, one
// without an index (a word with a blank) and a tool without a list count as the words searched.
TEST(VcsDetection, CountHitsThroughTheListsIndex) {
    VcsToolWordLists lists;
    lists.set(VcsTool::Git, {"status", "log"});
    // The blank inside "up date" keeps this list from getting an index, as the null pointer below
    // shows. Counting then has to search for the words directly and still reach the same totals.
    lists.set(VcsTool::Svn, {"up date", "log"});
    // The copy is made before git's list is replaced, so the two objects now hold different git
    // words. The copy must go on using an index that fits its own words; one shared with the
    // original would count "diff" instead.
    const VcsToolWordLists copied = lists;
    lists.set(VcsTool::Git, {"diff"});
    ASSERT_NE(copied.index(VcsTool::Git), nullptr);
    EXPECT_EQ(copied.index(VcsTool::Svn), nullptr);
    for (const std::string_view text : {"x log status y\n", "x diff y", "x up date log y\n", "status\n", ""}) {
        // The indexed count is compared with the overload that takes the bare words and serves as
        // the reference. The texts include a word in last place and an empty text, where the two
        // ways could differ at a boundary.
        EXPECT_EQ(count_whitelist_hits(text, copied, VcsTool::Git, 6), count_whitelist_hits(text, {"status", "log"}))
            << text;
        EXPECT_EQ(count_whitelist_hits(text, lists, VcsTool::Git, 6), count_whitelist_hits(text, {"diff"})) << text;
        EXPECT_EQ(count_whitelist_hits(text, lists, VcsTool::Svn, 6), count_whitelist_hits(text, {"up date", "log"}))
            << text;
        EXPECT_EQ(count_whitelist_hits(text, lists, VcsTool::Hg, 6), 0u) << text;
    }
    // The last argument is a ceiling. The text holds both "log" and "status", but counting stops
    // at 1, so a caller that passes a ceiling must not read the result as the true number of
    // words.
    EXPECT_EQ(count_whitelist_hits("x log status y\n", copied, VcsTool::Git, 1), 1u);
    // Clearing has to remove the index along with the words. An index left behind would go on
    // finding hits for a list that no longer exists.
    lists.clear();
    EXPECT_EQ(count_whitelist_hits("x diff y", lists, VcsTool::Git, 6), 0u);
    EXPECT_EQ(lists.index(VcsTool::Git), nullptr);
}

TEST(VcsDetection, CountHits) {
    // A word counts when white space stands on both sides of it, and a line break will do. At the
    // very start or end of the text one side is missing, so "status\n" and "x status" give 0. The
    // empty word follows the same rule and needs two blanks in a row: "a b  c" has one such place
    // and "a b c" has none.
    const std::vector<std::string> words = {"status", "log"};
    EXPECT_EQ(count_whitelist_hits("git status\n", words), 1u);
    EXPECT_EQ(count_whitelist_hits("status\n", words), 0u);
    EXPECT_EQ(count_whitelist_hits("x log status y\n", words), 2u);
    EXPECT_EQ(count_whitelist_hits("x\nlog y", words), 1u);
    EXPECT_EQ(count_whitelist_hits("x statuses y", words), 0u);
    EXPECT_EQ(count_whitelist_hits("x status", words), 0u);  // at the very end
    EXPECT_EQ(count_whitelist_hits("x status y", {"STATUS"}), 1u);
    EXPECT_EQ(count_whitelist_hits("a b  c", {""}), 1u);
    EXPECT_EQ(count_whitelist_hits("a b c", {""}), 0u);

    EXPECT_EQ(count_signature_hits({"On Branch", "", "zzz", "main"}, "on branch main main", 1), 4u);
    EXPECT_EQ(count_signature_hits({}, "x"), 0u);
}

TEST(VcsDetection, StatusLines) {
    struct Case {
        std::string_view line;
        bool status;
    };
    const Case cases[] = {
        {"?? src/notes.txt", true}, {"M  src/a.c", true},  {"UU Cargo.toml", true}, {"m  src/a.c", false},
        {"MMM src/a.c", false},     {"M", false},          {"?? notes.txt", false}, {"X  a/b c d", true},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_status_path_line(c.line), c.status) << c.line;

    // Blank lines are skipped, and each remaining line must be a status entry or a path by itself,
    // so one sentence in between spoils the listing. At least one such line is required: a text of
    // blank lines is not a listing.
    EXPECT_TRUE(is_status_or_path_listing("src/a.c\n\n  M lib/b.c\r\n\t.env.local\n"));
    EXPECT_FALSE(is_status_or_path_listing("src/a.c\nhello world\nlib/b.c"));
    EXPECT_FALSE(is_status_or_path_listing(""));
    EXPECT_FALSE(is_status_or_path_listing("\n \r\n"));
}

TEST(VcsProbes, PathTokens) {
    // A token passes by a separator, by a known bare name such as "Makefile" or "Cargo.toml", or
    // by several dots as in "a.b.c". Blanks are accepted inside quotes, because the quotes mark
    // where the name ends.
    const std::string_view paths[] = {"src/a.c",  "C:\\dir\\a.c", "Cargo.toml", ".env.local", "a.b.c",
                                      "\"src/a b.c\"", "Makefile", "x.y.md",   "lib/",       "\\\\server\\share"};
    for (const std::string_view token : paths) EXPECT_TRUE(looks_like_path_token(token)) << token;
    // Characters that are usual in addresses, calls and assignments outweigh a slash, so "a@b/c"
    // and "f(x)/y" are refused. A simple "notes.txt" is refused too, since words with one dot are
    // common in prose, and "1.2.3" shows that dots between digits do not make a path.
    const std::string_view others[] = {"a@b/c", "https://x/y", "http://x", "f(x)/y", "a=b/c", "x;y/z", "<a/b>",
                                       ".gitignore", ".com", ".DE", "notes.txt", "README.md", "1.2.3", "", "\"\"",
                                       "hello", ".", "a b"};
    for (const std::string_view token : others) EXPECT_FALSE(looks_like_path_token(token)) << token;
}

using Probe = bool (*)(const VcsProbeText&);

// A probe, its name for messages, a text and whether the probe holds for it.
struct ProbeCase {
    Probe probe;
    const char* name;
    std::string_view text;
    bool holds;
};

TEST(VcsProbes, Shapes) {
    // Some literals are split in two, as in "\xE3\x80\x80" "12\xC2\xA0" "alice x". A hex escape
    // runs on for as long as hex digits follow, so unsplit the "12" and the "a" would be swallowed
    // by the escapes before them. For the hash rows, seven hex digits are the least that counts:
    // "abc12" is too short, "abcdefg" ends in a letter that is no hex digit, and "ABCDEF0" passes.
    const ProbeCase cases[] = {
        {looks_like_git_log_with_changes, "log with changes", "commit 1a2b3c4\nAuthor: x\n\n 3 files changed, 10 insertions(+)", true},
        {looks_like_git_log_with_changes, "log with changes", "commit 1a2b3c4\n    src/a.c", true},
        {looks_like_git_log_with_changes, "log with changes", "Author: x\n 3 files changed", false},
        {looks_like_git_log_with_changes, "log with changes", "commit 1a2b3c4\nAuthor: x <a@b>", false},
        {looks_like_git_diff, "diff", "src/a.c\nlib/b.rs", true},
        {looks_like_git_diff, "diff", "x\n+++ B/x", true},
        {looks_like_git_diff, "diff", "hello", false},
        {looks_like_git_rebase_or_log, "rebase or log", "commit (abc1234)", true},
        {looks_like_git_rebase_or_log, "rebase or log", "commit abc12", false},
        {looks_like_git_rebase_or_log, "rebase or log", "commit abcdefg", false},
        {looks_like_git_rebase_or_log, "rebase or log", "pick 1a2b3c4 x\ngit rebase -i HEAD~2", true},
        {looks_like_git_rebase_or_log, "rebase or log", "  commit ABCDEF0 (HEAD)", true},
        {looks_like_git_status, "status", "\tmodified:   src/a.c", true},
        {looks_like_git_status, "status", " M src/main.rs\r", true},
        {looks_like_git_status, "status", "M  Makefile", true},
        {looks_like_git_status, "status", "?? notes.txt", false},
        {looks_like_git_status, "status", "  (use \"git restore <file>...\")", true},
        {looks_like_git_status, "status", "modified: files", true},   // the long form needs no path shape
        {looks_like_git_status, "status", "modified:files", false},
        {looks_like_git_status, "status", "Untracked files:", true},      // a phrase that opens the text
        {looks_like_git_status, "status", "x: y: changes to be committed:\n", true},
        {looks_like_git_status, "status", "restored files :", false},
        {looks_like_git_status, "status", "\xE3\x80\x80\xC2\xA0new file:\ta.c", true},
        {looks_like_git_status, "status", "  new file a.c: x", false},
        {looks_like_git_status, "status", "Modified: a.c", false},
        {mentions_git_status_header, "status header", "On branch main", true},
        {mentions_git_status_header, "status header", "On branchmain", false},
        {mentions_git_status_header, "status header", "a:b:untracked files:", true},
        {mentions_git_status_header, "status header", "changes not staged for commit", false},
        {looks_like_svn_log, "svn log", "r12 | alice | 2024-01-01", true},
        {looks_like_svn_log, "svn log", "revision 3", false},
        {looks_like_svn_diff, "svn diff", "Index: a.c", true},
        {looks_like_svn_blame, "svn blame", "  12 alice int x;", true},
        {looks_like_svn_blame, "svn blame", "   - bob y", true},
        {looks_like_svn_blame, "svn blame", "12 alice", false},
        {looks_like_svn_list, "svn list", "trunk/", true},
        {looks_like_svn_list, "svn list", "2024-01-15 bob 10 src/", true},
        {looks_like_svn_list, "svn list", "2024-1-15 bob 10 src/", false},
        {looks_like_svn_list, "svn list", "- bob 10 a/b/", true},
        {looks_like_svn_list, "svn list", "2024-01-15 bob src/", false},
        {looks_like_svn_list, "svn list", "x 2024-01-15 bob 10 src/", false},
        {looks_like_svn_list, "svn list", "\xE3\x80\x80src/a.c\xC2\xA0", true},
        {looks_like_svn_blame, "svn blame", "alice 12 int x;", false},
        {looks_like_svn_blame, "svn blame", "\xE3\x80\x80" "12\xC2\xA0" "alice x", true},
        {looks_like_svn_props, "svn props", "Properties on 'a.c':", true},
        {looks_like_svn_info, "svn info", "Path: x\nURL: y", true},
        {looks_like_svn_info, "svn info", "Path: x", false},
        {looks_like_svn_status, "svn status", "M a.c", false},
        {looks_like_svn_status, "svn status", "Checked out revision 3.\nA  src/a.c", true},
        {looks_like_hg_log, "hg log", "summary: fixed", true},
        {looks_like_hg_diff, "hg diff", "diff -r abc def", true},
        {looks_like_hg_status, "hg status", "X src/a.c", true},
        {looks_like_p4_changes, "p4 changes", "Change 12 on 2024/01/01 by bob 'fix'", true},
        {looks_like_p4_changes, "p4 changes", "Change 12 by bob", false},
        {looks_like_p4_describe, "p4 describe", "Change 5 by bob\n\nAffected files ...", true},
        {looks_like_p4_describe, "p4 describe", "Affected files ...", false},
        {looks_like_p4_labels, "p4 labels", "Label rel1 2024/01/01 'x'", true},
        {looks_like_p4_fstat, "p4 fstat", "... depotFile //depot/a.c", true},
        {looks_like_p4_where, "p4 where", "//depot/a.c //ws/a.c /home/u/a.c", true},
        {looks_like_p4_where, "p4 where", "//depot/a.c /x y", false},
        {looks_like_p4_info, "p4 info", "User name: bob\nClient name: ws", true},
        {looks_like_p4_info, "p4 info", "User name: bob", false},
        {looks_like_p4_dirs, "p4 dirs", "//depot/a\n//depot/b", true},
        {looks_like_p4_dirs, "p4 dirs", "//depot/a\n//depot/my dir", false},
        {looks_like_p4_dirs, "p4 dirs", "", false},
        {looks_like_p4_opened, "p4 opened", "... //depot/a.c", true},
        {looks_like_cvs_log, "cvs log", "Revision 1.2\ndate: x", false},
        {looks_like_cvs_log, "cvs log", "date: x\nrevision 1.2", true},
        {looks_like_cvs_diff, "cvs diff", "Index: a.c\n*** a.c", true},
        {looks_like_cvs_status, "cvs status", "? junk.txt", true},
        {looks_like_cvs_status, "cvs status", "U file.c", false},
        {looks_like_cvs_status, "cvs status", "?x", false},
        {looks_like_bzr_log, "bzr log", "REVNO: 3\ncommitter: bob", true},
        {looks_like_bzr_diff, "bzr diff", "=== modified file 'a.c'\n--- a.c", true},
        {looks_like_bzr_status, "bzr status", "bzr stash", true},
        {looks_like_bzr_status, "bzr status", "  modified:\n    a.c", true},
        {looks_like_fossil_timeline, "fossil timeline", "=== 2024-01-01 ===\n12:00 [abc] fix (user: bob)", true},
        {looks_like_fossil_timeline, "fossil timeline", "12:00 [abc] fix", false},
        {looks_like_fossil_diff, "fossil diff", "Index: a.c\n+++ a.c", true},
        {looks_like_fossil_status, "fossil status", "EDITED a.c", true},
        {looks_like_darcs_log, "darcs log", "Author: bob\nDate: x", true},
        {looks_like_darcs_diff, "darcs diff", "+++ b\n--- a", true},
        {looks_like_darcs_diff, "darcs diff", "--- a", false},
        {looks_like_darcs_whatsnew, "darcs whatsnew", "M ./a.c -1 +1", true},
        {looks_like_darcs_whatsnew, "darcs whatsnew", "darcs log\nA ./x\nM ./y", false},
    };
    // Each call builds a new probe text from the view, so a lower-cased form remembered for one
    // row cannot reach the next. The short name is printed because many rows use similar texts.
    for (const ProbeCase& c : cases) EXPECT_EQ(c.probe(c.text), c.holds) << c.name << ": " << c.text;

    // The last argument is how many lines must match. Two lines with the same prefix are enough,
    // as with "Path:" here, so the prefixes need not all occur. In the next check "URL" lacks its
    // colon, one line matches, and the result is false.
    EXPECT_TRUE(any_line_starts_with_any("Path: a\nPath: b", {"Path:"}, 2));
    EXPECT_FALSE(any_line_starts_with_any("Path: a\nURL", {"Path:", "URL:"}, 2));
    // The echoed command decides only when the route table resolves it.
    const ScopedRouteTable none;
    // The last row of the table above gives false for this same text, because there "darcs log"
    // resolves and names a different command. Here nothing resolves, so the two entry lines
    // decide.
    EXPECT_TRUE(looks_like_darcs_whatsnew("darcs log\nA ./x\nM ./y"));
}

// The probes of status listings read a line as an entry only in its tool's shape (a status word
// and one file, darcs' counts after it, bzr's heading alone above an indented file), and a text
// as a listing only with two entries, or one and nothing else: prose lines that begin with the
// same letters or words are no entries.
TEST(VcsProbes, StatusListingsNeedTheirToolsLines) {
    // The leading "'\n" leaves a quote open, so no command can be read and the lines must speak
    // for themselves. It also counts as a line that is no entry: "A b.c" below it is a single
    // entry among other text and fails, whereas "? junk.txt" alone passed above. For bzr the
    // heading must stand alone and the file below must be indented, so "modified:\nb.c" fails.
    const ProbeCase cases[] = {
        {looks_like_cvs_status, "cvs", "'\nM src/a.c\n? junk.txt", true},
        {looks_like_cvs_status, "cvs", "'\nA b.c", false},
        {looks_like_cvs_status, "cvs", "'\nA message may hold fields in braces:\nM is the month", false},
        {looks_like_cvs_status, "cvs", "'\nA test.\nM e.g.", false},
        {looks_like_darcs_whatsnew, "darcs", "'\nM ./a.c -1 +1\nA ./new.c\n", true},
        {looks_like_darcs_whatsnew, "darcs", "'\nM ./a.c r2\nR ./old.c", true},
        {looks_like_darcs_whatsnew, "darcs", "'\nA message may hold fields\nM ./a.c moved here", false},
        {looks_like_hg_status, "hg", "'\nM src/a.c\nR docs/guide.txt", true},
        {looks_like_hg_status, "hg", "'\nA src/parser.c reads the tokens\nM src/lexer.c scans them", false},
        {looks_like_fossil_status, "fossil", "'\nEDITED     a.c\nADDED      new.c", true},
        {looks_like_fossil_status, "fossil", "'\nDELETED = \"deleted\"\nMISSING = None", false},
        {looks_like_bzr_status, "bzr", "'\nadded:\n  new.c\n", true},
        {looks_like_bzr_status, "bzr", "'\nadded: support for Python 3.12\nremoved: the old parser", false},
        {looks_like_bzr_status, "bzr", "'\nmodified:\nb.c", false},
        {looks_like_bzr_status, "bzr", "'\nmodified:\n  the parser and the lexer", false},
    };
    for (const ProbeCase& c : cases) EXPECT_EQ(c.probe(c.text), c.holds) << c.name << ": " << c.text;
}

// A probe text lowers once, and a text without capitals is its own lower-cased form.
TEST(VcsProbes, ProbeTextLowersOnce) {
    const std::string text = "On Branch Main";
    const VcsProbeText probe(text);
    EXPECT_EQ(probe.lowered(), "on branch main");
    // The same address from two calls shows that the lowered text is kept and not built again for
    // each probe, which matters because many probes run over one text.
    EXPECT_EQ(probe.lowered().data(), probe.lowered().data());
    const std::string lower = "on branch main";
    const VcsProbeText same(lower);
    // Without capitals, the lowered form points straight into the caller's string and nothing is
    // copied. The original text must therefore outlive the probe text and any view taken from it.
    EXPECT_EQ(same.lowered().data(), lower.data());
}

// ---- Line passes --------------------------------------------------------------------------

TEST(VcsLinePasses, CompactLeadingIndent) {
    struct Case {
        std::string_view line;
        std::string_view result;
    };
    // In the rows indented with spaces, longer runs shrink to one space for each full four plus
    // the remainder: six after "-" become 1 + 2 = 3, eight after "+" become 2, and five before
    // "foo" become 1 + 1 = 2. Runs of four or fewer stay, apart from lines containing "..". Hunk
    // and file headers come back untouched, since later passes recognise them by their exact
    // start.
    const Case cases[] = {
        {"+        x", "+  x"},
        {"-      x", "-   x"},
        {"+   x", "+   x"},
        {"+ x", "+ x"},
        {"+x", "+x"},
        {"     foo", "  foo"},
        {"    foo", "    foo"},
        {"\t\tfoo", " foo"},
        {"\tfoo", "\tfoo"},
        {"@@ -1,2 +1,2 @@", "@@ -1,2 +1,2 @@"},
        {"+++ b/x", "+++ b/x"},
        {"diff --git a/x b/x", "diff --git a/x b/x"},
        {" context a..b", "context a..b"},
        {"   3f2a1b9..8c7d6e5  main -> main", "3f2a1b9..8c7d6e5  main -> main"},
        {"   ..x", "  ..x"},
        {"", ""},
        {" ", " "},
        {"  ", "  "},
        {"\u3000\u3000x", " x"},
    };
    for (const Case& c : cases) EXPECT_EQ(compact_leading_indent(c.line, false).view(), c.result) << c.line;
    // With the flag set, the same lines must come back exactly as they were. It is the switch for
    // text whose indentation carries meaning, so no row may be treated as an exception.
    for (const Case& c : cases) EXPECT_EQ(compact_leading_indent(c.line, true).view(), c.line) << c.line;
}

TEST(VcsLinePasses, CompactDatetimes) {
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // The dashes or slashes of the date and the seconds are dropped, while a fraction or zone
    // after them stays: "10:30:45.123Z" becomes "10:30.123Z". Blanks and a capital "T" may stand
    // between date and time in any mix, but not a line break, or two lines would be joined. No
    // boundary is required before the year, so "12024-01-15" is shortened from its second digit
    // on.
    const Case cases[] = {
        {"2024-01-15 10:30:45", "20240115 10:30"},
        {"2024/01/15T10:30", "20240115 10:30"},
        {"2024-01-15T10:30:45.123Z", "20240115 10:30.123Z"},
        {"2024-01-15 10:30:45 +0800", "20240115 10:30 +0800"},
        {"at 2024-01-15 \tT 10:30 and 2023-12-31 23:59:59", "at 20240115 10:30 and 20231231 23:59"},
        {"2024-1-5 10:30", "2024-1-5 10:30"},
        {"Mon Jan 15 10:30:45 2024", "Mon Jan 15 10:30:45 2024"},
        {"12024-01-15 10:30", "120240115 10:30"},
        {"2024-01-15t10:30", "2024-01-15t10:30"},
        // A date that ends a line never takes the time that begins the next one.
        {"released 2024-01-15\n10:30 build", "released 2024-01-15\n10:30 build"},
        {"released 2024-01-15\r\n10:30 build", "released 2024-01-15\r\n10:30 build"},
        {"2024-01-15 \n 10:30", "2024-01-15 \n 10:30"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(compact_datetimes(std::string(c.text)), c.result) << c.text;
}

TEST(VcsLinePasses, DiffLineState) {
    // One state is carried through the whole sequence, so the order of these calls is part of the
    // check: each expectation depends on the lines fed before it.
    DiffLineState state;
    update_diff_line_state("before", state);
    EXPECT_FALSE(state.in_diff);
    update_diff_line_state("+++ b/src/app.py", state);
    EXPECT_TRUE(state.in_diff);
    EXPECT_TRUE(state.python_file);
    // A deleted file has "/dev/null" as its new side, which says nothing about the language. The
    // state keeps the answer from before, so the removed lines are still treated as Python.
    update_diff_line_state("+++ /dev/null", state);
    EXPECT_TRUE(state.python_file);
    update_diff_line_state("+++ b/b/a/a/x.c", state);
    EXPECT_FALSE(state.python_file);
    update_diff_line_state("diff --git \"a/my file.PYI\" \"b/my file.PYI\"", state);
    EXPECT_TRUE(state.python_file);
    // The second path decides when the two differ: here "x.py" becomes "x.c", and the file no
    // longer counts as Python.
    update_diff_line_state("diff --git a/x.py b/x.c", state);
    EXPECT_FALSE(state.python_file);
    update_diff_line_state("diff --git \"a/unclosed.py", state);
    EXPECT_FALSE(state.python_file);

    // A hunk header starts the diff too: tool compactors may replace the file headers before it.
    for (const std::string_view header : {"  diff --git a b", "Index: a.c", "--- a/x", "+++", "@@ -9,7 +9,7 @@"}) {
        DiffLineState fresh;
        update_diff_line_state(header, fresh);
        EXPECT_TRUE(fresh.in_diff) << header;
    }
    // These look like headers but must not start a diff. An indented "---" or "@@" can be the
    // content of an ordinary line, and the shortened form "@@-1,4->+1,4@@" lacks the blanks of a
    // real hunk header.
    for (const std::string_view line : {" --- indented", "@@-1,4->+1,4@@", " @@ -1 +1 @@"}) {
        DiffLineState plain;
        update_diff_line_state(line, plain);
        EXPECT_FALSE(plain.in_diff) << line;
    }

    using Token = std::optional<std::pair<std::string, std::size_t>>;
    // The result pairs the decoded path with the number of bytes it took from the input, so the
    // caller knows where to go on. For "\"a\\\"b\" rest" that is 6: two outer quotes, the
    // backslash and three characters of the path. An empty text, a leading blank or an unclosed
    // quote gives nothing.
    EXPECT_EQ(parse_diff_path_token(""), Token{});
    EXPECT_EQ(parse_diff_path_token("\"a\\\"b\" rest"), (Token{{"a\"b", 6}}));
    EXPECT_EQ(parse_diff_path_token("\"unclosed"), Token{});
    EXPECT_EQ(parse_diff_path_token("abc def"), (Token{{"abc", 3}}));
    EXPECT_EQ(parse_diff_path_token(" x"), Token{});
    // The single byte E9 becomes the two bytes C3 A9, while the count stays 3: two quotes and one
    // input byte. The count therefore refers to the input and must not be worked out from the
    // length of the path.
    EXPECT_EQ(parse_diff_path_token("\"\xE9\""), (Token{{"\xC3\xA9", 3}}));  // bytes read as Latin-1

    EXPECT_TRUE(is_python_path("\"A.PY\""));
    EXPECT_TRUE(is_python_path("x.pyi"));
    EXPECT_TRUE(is_python_path(".py"));
    EXPECT_FALSE(is_python_path("x.pyc"));
    EXPECT_FALSE(is_python_path(""));
}

std::string compact(std::string_view text, VcsTextOptions options = {}, bool table_mode = false) {
    // The arena lives for this one call. That is enough because the result is an owned
    // std::string, finished before the arena is destroyed, so callers can compare it freely.
    Arena arena;
    return compact_vcs_text(options, text, nullptr, arena, table_mode);
}

TEST(VcsLinePasses, CompactVcsText) {
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // Ten "=" make a ruler that is dropped, while nine, or a mixture with "-", stay. The last line
    // end is removed, and runs of blank lines shrink to one. Inside a diff the body is left alone,
    // blank lines included. A repeated "To" line goes even when other lines stand between the two.
    // Colour codes are removed before the summariser runs, otherwise "git grep 'x" would not be
    // recognised behind its escape sequence.
    const Case cases[] = {
        {"==========\nx", "x"},
        {"  ==========  \r\nx\n", "x"},
        {"=========\nx", "=========\nx"},
        {"=====-----\nx", "=====-----\nx"},
        {"remote: Counting objects: 5, done.\nREMOTE:   counting objects: 1\nResolving deltas: 100%\n"
         "Total 3 (delta 1), reused 0 (delta 0)\ntotal 5 files\nx",
         "total 5 files\nx"},
        {"diff --git a/x b/x\n+++ b/x\n@@ -1 +1 @@\n+        kept\n-    kept\n         ctx",
         "diff --git a/x b/x\n+++ b/x\n@@ -1 +1 @@\n+        kept\n-    kept\n         ctx"},
        {"+        x", "+  x"},  // before any diff header a "+" line is an ordinary line
        // After a hunk header whose file header a tool compactor replaced, the body stays as it
        // was: the summariser would otherwise close up " = " inside code and strings.
        {"DIFF:src/a.c\n@@ -1,2 +1,2 @@\n int a = 1;\n-s = \"x = y\";\n+s = \"x = z\";",
         "DIFF:src/a.c\n@@ -1,2 +1,2 @@\n int a = 1;\n-s = \"x = y\";\n+s = \"x = z\";"},
        {"DIFF:src/a.c\n int a = 1;", "DIFF:src/a.c\n int a=1;"},  // no hunk header: an ordinary line
        {"a\n\n\n\nb", "a\n\nb"},
        {"diff --git a/x b/x\n \n \n", "diff --git a/x b/x\n \n "},  // blank body lines stay
        {"Date: Mon Jan 15 10:30:45 2024 +0800", "Date: Mon Jan 15 10:30:45 2024"},
        {"Date:   Mon Jan 15 2024 UTC", "Date:   Mon Jan 15 2024"},
        {"CommitDate: Mon Jan 15 10:30:45 2024 -05:00", "CommitDate: Mon Jan 15 10:30:45 2024"},
        {"Date: Mon Jan 15 10:30:45 2024", "Date: Mon Jan 15 10:30:45 2024"},
        {"To https://h/r.git\nx\nTo https://h/r.git\nTo https://h/other.git", "To https://h/r.git\nx\nTo https://h/other.git"},
        {"\x1b[31mgit grep 'x\x1b[0m", "git g 'x"},
        {"Old message: fix parser\nNew message: fix the parser", "old: fix parser\nnew: fix the parser"},
        {"", ""},
        {"==========\nCounting objects: 3\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(compact(c.text), c.result) << c.text;

    VcsTextOptions none_blank;
    // With a limit of zero, lines that hold nothing but blanks vanish completely: "a\n\n\n\nb\n
    // \n" ends as two adjoining lines.
    none_blank.max_blank_lines = 0;
    EXPECT_EQ(compact("a\n\n\n\nb\n \n", none_blank), "a\nb");
    // These settings switch off the blank line limit and the shortening of the indentation, so the
    // text passes through unchanged as long as no later step takes a line.
    VcsTextOptions keep_all{1, true, false, false};
    EXPECT_EQ(compact("a\n\n\n        b: c", keep_all), "a\n\n\n        b: c");
    // The summariser still takes an indented line without ":" out of its indentation.
    EXPECT_EQ(compact("a\n\n\n        b", keep_all), "a\n\n\nb");
}

TEST(VcsLinePasses, TableMode) {
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // A gap is a run of at least two blanks or tabs. With two or more gaps the line is a table
    // row, and each gap becomes two spaces. With one gap it becomes a single space, unless a
    // column word such as "status" shows the line to be a row. In "12\tfix  parser" the lone tab
    // is no gap, so one gap is left and both places end as one space.
    const Case cases[] = {
        {"ID    TITLE      STATE", "ID  TITLE  STATE"},
        {"12\t\tfix  parser", "12  fix  parser"},
        {"12\tfix  parser", "12 fix parser"},
        {"name   value", "name value"},                 // one gap and no column word
        {"status   open", "status  open"},              // one gap on a line naming a column
        {"a\tb", "a b"},
        {"see //x  and //y", "see //x  and //y"},       // one gap, two "//": kept
        {"+++ b/x    y", "+++ b/x    y"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(compact(c.text, {}, true), c.result) << c.text;
    // The same heading keeps its wide columns when table mode is off, so ordinary text with
    // aligned parts is not touched by this pass.
    EXPECT_EQ(compact("ID    TITLE      STATE", {}, false), "ID    TITLE      STATE");
}

// ---- Path passes --------------------------------------------------------------------------

TEST(VcsPathPasses, PathTokensOfOneLine) {
    DictionaryManager manager;
    const std::string ref = manager.register_path("src/deeply/nested");
    // The expected strings below spell the reference out, so the test stops at once if numbering
    // does not start at "$P1".
    ASSERT_EQ(ref, "$P1");
    struct Case {
        std::string_view line;
        std::string result;
    };
    // The directory is replaced by its reference and the file name stays readable. A "+" line is
    // the content of a diff and must stay exact, while "+++" is a header and may be shortened. An
    // address with "://" is no path, however many slashes it has.
    const Case cases[] = {
        {"\tmodified:   src/deeply/nested/file.c", "\tmodified:   $P1/file.c"},
        {" M src/deeply/nested/file.c", " M $P1/file.c"},
        {"see src/deeply/nested/a.c and src/deeply/nested/b.c", "see $P1/a.c and $P1/b.c"},
        {"no slash here", "no slash here"},
        {"+ src/deeply/nested/file.c", "+ src/deeply/nested/file.c"},
        {"+++ src/deeply/nested/file.c", "+++ $P1/file.c"},
        {"at https://example.com/some/long/path/x.html", "at https://example.com/some/long/path/x.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dictionaryize_path_tokens(true, c.line, &manager).view(), c.result) << c.line;
        // Either condition alone leaves the line as it was: the switch being off here, and a
        // missing manager in the next check. Both return before any path is registered, which the
        // numbers expected further down depend on.
        EXPECT_EQ(dictionaryize_path_tokens(false, c.line, &manager).view(), c.line) << c.line;
        EXPECT_EQ(dictionaryize_path_tokens(true, c.line, nullptr).view(), c.line) << c.line;
    }
    // A directory not seen before is registered on the way and gets the next number, "$P2". The
    // revision "#3" stays in the line, so revisions of one file share a single entry.
    EXPECT_EQ(dictionaryize_path_tokens(true, "... //depot/main/deep/a.c#3 - edit", &manager).view(),
              "... $P2/a.c#3 - edit");
    EXPECT_EQ(export_dictionary(manager).paths.at("$P2"), "//depot/main/deep");
    // The short status pattern comes before the diff body test: an indented "-" line whose
    // rest looks like a path is a status line with the path "- src/…".
    EXPECT_EQ(dictionaryize_path_tokens(true, "  - src/deeply/nested/file.c", &manager).view(), "  $P3/file.c");
    EXPECT_EQ(export_dictionary(manager).paths.at("$P3"), "- src/deeply/nested");
}

// A legend costs bytes of its own. "/home/user/project/src" has 22 characters, so three uses take
// 66; as references they take 9, plus 35 for the legend line, 44 in all. The path used once in
// "$P2/d.c" would cost more in the legend than it saves and is written out.
TEST(VcsPathPasses, DictionaryizeVcsPaths) {
    DictionaryManager manager;
    // The references in the texts below are meaningless to the pass without these registrations.
    // Their order fixes the numbers, hence the ASSERTs.
    ASSERT_EQ(manager.register_path("/home/user/project/src"), "$P1");
    ASSERT_EQ(manager.register_path("/home/user/other/lib"), "$P2");
    ASSERT_EQ(manager.register_path("//depot/main/src"), "$P3");

    // Used three times: listed; used once: written out.
    EXPECT_EQ(dictionaryize_vcs_paths("\n\nx $P1/a.c\ny $P1/b.c\nz $P1/c.c\nw $P2/d.c\n", &manager),
              "[paths] $P1=/home/user/project/src\nx $P1/a.c\ny $P1/b.c\nz $P1/c.c\nw /home/user/other/lib/d.c\n");
    // An echoed command keeps the first line.
    EXPECT_EQ(dictionaryize_vcs_paths("git status\n$P1/a\n$P1/b\n$P1/c\n", &manager),
              "git status\n[paths] $P1=/home/user/project/src\n$P1/a\n$P1/b\n$P1/c\n");
    // A reference that a letter, digit, "-" or "_" continues is not counted or replaced.
    EXPECT_EQ(dictionaryize_vcs_paths("$P1x $P1_ $P2-y\n", &manager), "$P1x $P1_ $P2-y\n");
    // Depot paths under a listed path take its reference.
    EXPECT_EQ(dictionaryize_vcs_paths("$P3/a.c\n$P3/b.c\n... //depot/main/src/c.c#1\n//depot/main/srcx\n", &manager),
              "[paths] $P3=//depot/main/src\n$P3/a.c\n$P3/b.c\n... $P3/c.c#1\n//depot/main/srcx\n");
    // When the legend does not pay, every path is written out and no legend is left.
    DictionaryManager short_paths;
    // Each manager numbers from one, so "$P1" stands for another path here. With 12 characters
    // used twice, writing it out takes 24; two references and a legend line of 25 would take 31.
    ASSERT_EQ(short_paths.register_path("src/abcdefgh"), "$P1");
    EXPECT_EQ(dictionaryize_vcs_paths("\r\n$P1/a $P1/b", &short_paths), "src/abcdefgh/a src/abcdefgh/b");
    // Without a manager nothing can be listed: the text with its leading breaks removed.
    EXPECT_EQ(dictionaryize_vcs_paths("\n\n$P1 $P1", nullptr), "$P1 $P1");
    // A single reference that cannot be resolved leaves the text wholly unchanged, leading line
    // breaks included, unlike the line with two uses just above.
    EXPECT_EQ(dictionaryize_vcs_paths("\n\n$P1 only once", nullptr), "\n\n$P1 only once");
    EXPECT_EQ(dictionaryize_vcs_paths("", &manager), "");
}

// Legend entries fold into the one other entry whose path uses them, when the text does not.
TEST(VcsPathPasses, FoldSingleUseLegendPairs) {
    using Pairs = std::vector<PathLegendPair>;
    // "$P3" is the sole one of the first three that the first text uses. Folding gives "$P2" the
    // path "/srv/app" and then "$P3" the path "/srv/app/lib", so the reader has one entry to look
    // up instead of three. The order of the remaining entries is kept.
    const Pairs pairs = {{"$P1", "/srv"}, {"$P2", "$P1/app"}, {"$P3", "$P2/lib"}, {"$P4", "/opt"}};
    // $P1 and $P2 are unused: $P1 folds into $P2, then $P2 into $P3.
    EXPECT_EQ(fold_single_use_legend_pairs(pairs, "$P3/x $P4/y"), (Pairs{{"$P3", "/srv/app/lib"}, {"$P4", "/opt"}}));
    // A used reference stays.
    EXPECT_EQ(fold_single_use_legend_pairs(pairs, "$P1 $P3 $P4"),
              (Pairs{{"$P1", "/srv"}, {"$P3", "$P1/app/lib"}, {"$P4", "/opt"}}));
    // A reference two other paths use stays; "$P1x" is no use of $P1.
    const Pairs shared = {{"$P1", "/srv"}, {"$P2", "$P1/a"}, {"$P3", "$P1/b"}};
    // Both remaining users of "$P1" need it, and folding would write "/srv" twice. "$P1x" in the
    // text is a longer word and must not count as a use, and the result is the same legend.
    EXPECT_EQ(fold_single_use_legend_pairs(shared, "$P1x $P2 $P3"), shared);
    // Once its other user is folded away, it has one user left.
    const Pairs chain = {{"$P1", "/srv"}, {"$P2", "$P1/a"}, {"$P3", "$P1/b $P2"}};
    // What counts is how many entries use a reference, not how often. After "$P2" folds in, "$P3"
    // reads "$P1/b $P1/a": two uses but one user, so "$P1" folds as well and both places are
    // filled in.
    EXPECT_EQ(fold_single_use_legend_pairs(chain, "$P3"), (Pairs{{"$P3", "/srv/b /srv/a"}}));

    // A long chain folds in linear time.
    Pairs long_chain;
    long_chain.push_back({"$P1", "/root"});
    // Each entry is nothing but the reference before it, so the whole chain collapses into the
    // last one while the strings stay short. Searching all entries again for each fold would take
    // about 100000 times 100000 visits.
    for (int i = 2; i <= 100000; ++i) long_chain.push_back({"$P" + std::to_string(i), "$P" + std::to_string(i - 1)});
    const Pairs folded = fold_single_use_legend_pairs(long_chain, "$P100000");
    EXPECT_EQ(folded, (Pairs{{"$P100000", "/root"}}));
}

TEST(VcsPathPasses, FindCommandLineAndSizes) {
    // Just the first line that is not blank may be the command; a later "git status" does not
    // count. The line returned has lost its indentation and both "\r", so it can be put back as a
    // header without stray characters.
    EXPECT_EQ(find_vcs_command_line("On branch\ngit status"), std::nullopt);
    EXPECT_EQ(find_vcs_command_line("\n \n  git status\r\r\nx"), "git status");
    EXPECT_EQ(find_vcs_command_line(""), std::nullopt);

    struct Case {
        std::string_view text;
        std::optional<std::string> size;
    };
    // Commas are skipped and a leading "+" is allowed, then the number is scaled by 1024 and shown
    // with at most one decimal: 1234 / 1024 is about 1.21, hence "1.2K". 1075 gives 1.0498 and so
    // "1K", while 1076 gives 1.0508 and so "1.1K". T is the largest unit, which is why 2^51 prints
    // as "2048T". 2^64 does not fit into 64 bits and gives nothing, as do a minus sign and a sign
    // without digits.
    const Case cases[] = {
        {"1,234", "1.2K"},  {"2048", "2K"},   {"1023", "1023B"}, {"1048576", "1M"}, {"1280", "1.2K"},
        {"0", "0B"},        {"+512", "512B"}, {"1075", "1K"},    {"1076", "1.1K"}, {"2251799813685248", "2048T"},
        {"5368709120", "5G"}, {"-1", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt},
        {"", std::nullopt},   {",", std::nullopt},  {"18446744073709551616", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_grouped_number(c.text), c.size) << c.text;
}

// ---- Summaries and fix-ups ------------------------------------------------------------------

// The summary of the first rule of the head family that takes the line, if any.
std::optional<std::string> head_rule_summary(std::string_view line) {
    // The rules are asked in their order and the first answer ends the search, so a broad rule
    // placed ahead of a narrow one would hide it. An empty optional means that no rule took the
    // line, which differs from a rule that returned an empty text.
    for (const VcsSummaryRule rule : git_darcs_command_rules()) {
        if (std::optional<std::string> summary = rule(line)) return summary;
    }
    return std::nullopt;
}

TEST(VcsCommandSummary, HeadOfTheChain) {
    struct Case {
        std::string_view line;
        std::optional<std::string> summary;
    };
    // Some rules compare the whole line and others a prefix. "git worktree list" fails with one
    // blank more and "git log --oneline" fails with a further option, while "git grep " is taken
    // even with nothing after it.
    const Case rules[] = {
        {"git worktree list", "git wt list"},
        {"git log --oneline", "git log oneline"},
        {"git grep foo bar", "git g foo bar"},
        {"git grep ", "git g "},
        {"darcs amend foo", "amend foo"},
        {"Amending patch for: fix", "amend: fix"},
        {"Old message: fix parser", "old: fix parser"},
        {"New message: x", "new: x"},
        {"git worktree list ", std::nullopt},
        {"git log --oneline -5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : rules) EXPECT_EQ(head_rule_summary(c.line), c.summary) << c.line;

    // Through the chain, an echoed command comes back unchanged unless its second word ends
    // with ":"; an unclosed quote makes a line no command.
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"git worktree list", "git worktree list"},
        {"git log --oneline", "git log --oneline"},
        {"git grep 'foo", "git g 'foo"},
        {"darcs amend 'x", "amend 'x"},
        {"Amending patch for: fix", "amend: fix"},
        {"svn: E155007: not a working copy", "svn: E155007: not a working copy"},
        {"no rule takes this", "no rule takes this"},
        {"", ""},
    };
    for (const auto& [line, summary] : lines) EXPECT_EQ(summarize_vcs_command(line), summary) << line;

    // The candidate must be strictly shorter. At equal length the input is returned, because a
    // rewrite that saves nothing would merely make the text differ from its source.
    EXPECT_EQ(shorter_or_input("abc", "ab"), "ab");
    EXPECT_EQ(shorter_or_input("abc", "xyz"), "abc");
    EXPECT_EQ(shorter_or_input("abc", "wxyz"), "abc");
}

TEST(VcsHeaderFixups, KeepCommandHeader) {
    struct Case {
        std::string_view input;
        std::string_view output;
        std::string_view result;
    };
    // The header counts as present when the output's first line has the same program and
    // sub-command, in any case and spacing; arguments are not compared, so "git status" suffices
    // for "git status -s". Otherwise the input's command line is put in front, and blank lines
    // that opened the output are dropped. Output holding nothing but blank lines leaves the header
    // alone, without a line end. If the input does not open with a VCS command, the output is
    // returned as it is.
    const Case cases[] = {
        {"git status\nOn branch main\n", "On branch main\n", "git status\nOn branch main\n"},
        {"git status\nx", "  GIT   Status\nx", "  GIT   Status\nx"},
        {"git status -s\n", "git status\nM a", "git status\nM a"},
        {"git status\n", "git\nx", "git status\ngit\nx"},
        {"git status\n", "git stash\n", "git status\ngit stash\n"},
        {"git status\n", "\n\nOn branch main", "git status\nOn branch main"},
        {"git status\n", "\r\n  \n", "git status"},
        {"  git status\r\r\n", " \tx", "git status\n \tx"},
        {"gcc: error\ngit status\n", "x", "x"},
        {"", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keep_command_header(c.input, std::string(c.output)), c.result) << c.input << "|" << c.output;
    }
    // The lossless route: the output is the input, so nothing changes.
    const std::string text = "git status\nOn branch main\n";
    EXPECT_EQ(keep_command_header(text, text), text);
}

TEST(VcsHeaderFixups, MatchTrailingNewline) {
    struct Case {
        std::string_view input;
        std::string_view output;
        std::string_view result;
    };
    // When the input ends in "\n" the output gets one if it has none, but several are not reduced:
    // "b\n\n" stays. When it does not, the closing "\n" are removed and then one "\r", so "b\r\r"
    // keeps its first "\r". A "\r\n" in the input still adds a plain "\n", and an empty input
    // counts as having no line end.
    const Case cases[] = {
        {"a\n", "b", "b\n"},     {"a", "b\n\n", "b"},  {"a", "b\r\n", "b"},       {"a", "b\r\r", "b\r"},
        {"", "x\n", "x"},        {"a\n", "", "\n"},     {"a\r\n", "b", "b\n"},      {"a\n", "b\n\n", "b\n\n"},
        {"a\r", "a\r", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_trailing_newline(c.input, std::string(c.output)), c.result) << c.input << "|" << c.output;
    }
}

// ---- Kind selection ---------------------------------------------------------------------------

VcsOutputKind kind_of(std::string_view text, VcsHintKind hint = VcsHintKind::None) {
    // A new plugin for each call keeps overrides of one test out of the next. The probe text is
    // shared by detection and selection, so it is lowered once for both, and the tool that
    // detection finds is handed on to the selection.
    const VcsPlugin plugin = defaults_plugin();
    const VcsProbeText probe(text);
    return select_vcs_output_kind(probe, detect_vcs_tool(plugin, probe), hint);
}

TEST(VcsOutputKind, ShippedTableAndHints) {
    using K = VcsOutputKind;
    using H = VcsHintKind;
    struct Case {
        std::string_view text;
        H hint;
        K kind;
    };
    // A command that settles the kind outranks the caller's hint: "cvs history -c" stays
    // CvsHistory under a status hint. For "git frobnicate" the command and the contents say
    // nothing, so the hint decides, and without one the result is Fallback. "git show" with a
    // commit and a file count is a Log although a diff follows. The apostrophe in "src/it's.c"
    // makes that first line no command, so the tool is found from the listing itself.
    const Case cases[] = {
        {"git status\nOn branch main\n", H::None, K::Status},
        {"git clean -n\nWould remove x\n", H::None, K::Status},
        {"git rebase main\nOn branch x\n", H::None, K::Log},
        {"git diff\ndiff --git a/x b/x\n", H::None, K::Diff},
        {"git show\ncommit abc1234\n 1 file changed\ndiff --git a/x b/x\n", H::None, K::Log},
        {"git log -1\ncommit abc1234def\nAuthor: a\n", H::None, K::Log},
        {"git push\nEverything up-to-date\n", H::None, K::Log},
        {"git worktree list\n/home/u/x  abc1234 [main]\n", H::None, K::Other},
        {"git frobnicate\nhello\n", H::None, K::Fallback},
        {"git frobnicate\nhello\n", H::Status, K::Status},
        {"git frobnicate\nhello\n", H::Diff, K::Diff},
        {"git frobnicate\nhello\n", H::Log, K::Log},
        {"git frobnicate\nhello\n", H::Other, K::Other},
        {"hello\n", H::Status, K::Fallback},  // no tool: the hint adds nothing
        {"It's\ncommit abc1234\n 1 file changed\n", H::Diff, K::Log},  // a diff hint never takes a git log
        {"M  src/it's.c\n?? src/new.c\n", H::None, K::Status},
        {"M  src/it's.c\n?? src/new.c\n", H::Diff, K::Diff},  // a bare listing keeps out of the status kind
        {"cvs history -c\nM 2024-01-01 x\n", H::Status, K::CvsHistory},
        {"svn frobnicate\n", H::None, K::Fallback},
        {"svn diff\nIndex: a.c\n", H::None, K::Diff},
        {"hg pull\npulling from x\n", H::None, K::Log},
        {"p4 describe 5\nChange 5 by bob\n\nAffected files ...\n", H::None, K::Diff},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_of(c.text, c.hint), c.kind) << c.text << " hint " << int(c.hint);
}

TEST(VcsOutputKind, FamiliesFromIntents) {
    // An intent maps a sub-command to a family, and its value is read without regard to case, as
    // "Status" shows. The table leaves hg without an entry and gives svn an empty one, and the
    // rows below depend on that difference.
    const ScopedRouteTable table{R"({"name": "vcs", "route": {"command_keywords": ["git", "svn", "hg", "cvs"]},
        "run_intents": {"git": {"status": "Status", "show": "diff", "lg": "log", "x": "build"}, "svn": {}}})"};
    struct Case {
        std::string_view text;
        VcsFamily family;
        VcsOutputKind kind;
    };
    // A program that has intents but lacks one for the word, or maps it to an unrecognised family
    // such as "build", gives Other, and so the contents are not examined: "git nope" above "On
    // branch main" does not become Status. A program without an entry gives Unknown, and the usual
    // tests then decide, as for "hg log".
    const Case cases[] = {
        {"git status\nhello\n", VcsFamily::Status, VcsOutputKind::Status},
        {"git show\nhello\n", VcsFamily::Diff, VcsOutputKind::Diff},
        {"git lg\nOn branch main\n", VcsFamily::Log, VcsOutputKind::Log},  // the family outranks the tests
        {"git x\nhello\n", VcsFamily::Other, VcsOutputKind::Other},
        {"git nope\nOn branch main\n", VcsFamily::Other, VcsOutputKind::Other},
        {"svn info\n", VcsFamily::Other, VcsOutputKind::Other},
        {"hg log\n", VcsFamily::Unknown, VcsOutputKind::Log},  // no intents: the hg block tests take it
        {"On branch main\n", VcsFamily::Unknown, VcsOutputKind::Fallback},
    };
    for (const Case& c : cases) {
        // The parse result is passed on as an optional. A text without a command, such as "On
        // branch main", therefore yields Unknown and needs no separate check here.
        EXPECT_EQ(lookup_command_family(parse_vcs_command_line(c.text)), c.family) << c.text;
        EXPECT_EQ(kind_of(c.text), c.kind) << c.text;
    }
    // A git bare listing with a status family and a diff hint ends in the fallback.
    const ScopedRouteTable listing{R"({"name": "vcs", "route": {"command_keywords": ["git"]},
        "run_intents": {"git": {"status": "status"}}})"};
    EXPECT_EQ(kind_of("git status\n", VcsHintKind::Diff), VcsOutputKind::Status);
}

TEST(VcsOutputKind, ToolModulesDecideTheirKinds) {
    // Starting from the defaults, which answer no, means that a kind found below for these tools
    // comes from the three members set here or from the selection itself, not from the shipped
    // modules.
    VcsToolOperations fake;
    fake.is_svn_status_block = [](std::string_view text) { return text.starts_with("svn status"); };
    fake.is_p4_opened_block = [](std::string_view text) { return contains(text, " - edit"); };
    // The fake reads the echoed command instead of searching the text, so a file or change
    // description containing the word "sync" or "where" cannot pass for the sub-command.
    fake.is_p4_subcommand = [](std::string_view text, std::string_view word) {
        return is_vcs_command(text, "p4", word);
    };
    const ScopedVcsToolOperations use(fake);
    EXPECT_EQ(kind_of("svn status\nM  a.c\n"), VcsOutputKind::Status);
    EXPECT_EQ(kind_of("p4 opened\n//depot/a.c#1 - edit default change\n"), VcsOutputKind::Status);
    // The text contains " - edit", so the opened test would hold, yet the kind is Fallback. The
    // echoed sub-command is weighed as well, and a comparison of two files must not be laid out as
    // a list of opened ones.
    EXPECT_EQ(kind_of("p4 diff2 a b\n//depot/a.c#1 - edit\n"), VcsOutputKind::Fallback);
    // Neither of the two block tests holds for this text. The sub-command word alone makes it
    // Status, and in the next line the same way of asking makes "where" Other.
    EXPECT_EQ(kind_of("p4 sync\n//depot/a.c#2 - updating /w/a.c\n"), VcsOutputKind::Status);
    EXPECT_EQ(kind_of("p4 where a.c\n//depot/a.c //ws/a.c /w/a.c\n"), VcsOutputKind::Other);
}

}  // namespace
}  // namespace brevora
