// Plugin route files, the route table and command-line route resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.hpp"
#include "test_support.hpp"
#include "core/plugin_config_loader/command_route.hpp"
#include "core/plugin_config_loader/plugins_config_dir.hpp"
#include "core/plugin_config_loader/route_capability.hpp"
#include "core/plugin_config_loader/route_table.hpp"
#include "core/plugin_config_loader/shell_words.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {
namespace {

namespace fs = std::filesystem;
using testing_support::CurrentDirGuard;
using testing_support::EventRecorder;
using testing_support::TempDir;

// The target that warnings about route files carry. The directory tests compare it exactly, so it
// has to match the string the loader reports under.
constexpr std::string_view kTarget = "brevora::core::plugin_config_loader";

// The error message of a rejected route file, without its position.
std::string parse_error(std::string_view text) {
    // A JsonError's message() leaves out the position that what() appends, so the table of
    // rejected texts need not count columns. A text that parses gives "(accepted)", which equals
    // none of the expected messages and so shows up as an ordinary mismatch.
    try {
        parse_route_capability_json(text);
    } catch (const JsonError& err) {
        return err.message();
    }
    return "(accepted)";
}

// Keeps the order of the table and repeats a name that occurs twice, so one comparison with a list
// checks the order, the size and the presence of the fallback together.
std::vector<std::string> names_of(const RouteTable& table) {
    std::vector<std::string> names;
    for (const RunRouteCapability& cap : table) names.push_back(cap.name);
    return names;
}

TEST(RouteCapability, ObjectFormWithDefaults) {
    // Only the name and the route are required, and the route may be an empty object. The default
    // priority of 10 matters to the directory tests below, where files without a priority sort by
    // it.
    const RunRouteCapability cap = parse_route_capability_json(R"({"name": "x", "route": {}})");
    EXPECT_EQ(cap.name, "x");
    EXPECT_TRUE(cap.enabled);
    EXPECT_EQ(cap.priority, 10u);
    EXPECT_TRUE(cap.route.command_keywords.empty());
    EXPECT_EQ(cap.route.command_regex, std::nullopt);
    EXPECT_EQ(cap.route.route_group, "");
    EXPECT_TRUE(cap.skills.empty());
    EXPECT_TRUE(cap.run_parse_hints.empty());
    EXPECT_FALSE(cap.is_fallback);
}

TEST(RouteCapability, EveryFieldIsRead) {
    // The priority is the largest value that fits in 32 unsigned bits. Keys the parser does not
    // know, such as "version" and the nested "description", are passed over whatever their value
    // holds, and blanks after the closing brace are accepted. Object and positional forms may
    // stand side by side in one list.
    const RunRouteCapability cap = parse_route_capability_json(R"({
        "name": "vcs", "enabled": false, "priority": 4294967295,
        "route": {"command_keywords": ["git", "svn"], "command_regex": "^git",
                  "command_arg_prefixes": [{"command": "git", "args": ["-C"]}, ["svn"]],
                  "route_group": "vcs", "description": {"ignored": [1, 2]}},
        "skills": ["a"], "workspace_commands": {"build": ["make", "all"]},
        "run_parse_hints": {"git": {"options_with_value": ["-C"], "inline_value_prefixes": ["-c"]},
                            "Git": [["x"]]},
        "run_tool_aliases": {"gh": "git", "gh": "hg"},
        "run_intents": {"git": {"status": "inspect"}},
        "is_fallback": true, "version": 3
    } )");
    EXPECT_EQ(cap.name, "vcs");
    EXPECT_FALSE(cap.enabled);
    EXPECT_EQ(cap.priority, 4294967295u);
    EXPECT_EQ(cap.route.command_keywords, (std::vector<std::string>{"git", "svn"}));
    EXPECT_EQ(cap.route.command_regex, std::optional<std::string>("^git"));
    ASSERT_EQ(cap.route.command_arg_prefixes.size(), 2u);
    EXPECT_EQ(cap.route.command_arg_prefixes[0].command, "git");
    EXPECT_EQ(cap.route.command_arg_prefixes[0].args, std::vector<std::string>{"-C"});
    // The positional ["svn"] stops after the command, which leaves the args empty.
    EXPECT_EQ(cap.route.command_arg_prefixes[1].command, "svn");
    EXPECT_TRUE(cap.route.command_arg_prefixes[1].args.empty());
    EXPECT_EQ(cap.route.route_group, "vcs");
    EXPECT_EQ(cap.skills, std::vector<std::string>{"a"});
    EXPECT_EQ(cap.workspace_commands.at("build"), (std::vector<std::string>{"make", "all"}));
    EXPECT_EQ(cap.run_parse_hints.at("git").options_with_value, std::vector<std::string>{"-C"});
    EXPECT_EQ(cap.run_parse_hints.at("git").inline_value_prefixes, std::vector<std::string>{"-c"});
    // Tool names in the hints keep their case, so "Git" and "git" are two entries. In the
    // positional [["x"]] the outer list is the struct and its first element is options_with_value.
    EXPECT_EQ(cap.run_parse_hints.at("Git").options_with_value, std::vector<std::string>{"x"});
    EXPECT_EQ(cap.run_tool_aliases.at("gh"), "hg");  // a repeated key keeps the later value
    EXPECT_EQ(cap.run_intents.at("git").at("status"), "inspect");
    EXPECT_TRUE(cap.is_fallback);
}

TEST(RouteCapability, PositionalForm) {
    // Elements are read in the order name, enabled, priority, route. What follows the route may be
    // left off and takes its default, but a list that ends before the route is rejected, as the
    // three-element case below shows. The route inside a positional list may still be an object.
    const RunRouteCapability cap = parse_route_capability_json(R"(["vcs", true, 20, {"command_keywords": ["git"]}])");
    EXPECT_EQ(cap.name, "vcs");
    EXPECT_EQ(cap.priority, 20u);
    EXPECT_EQ(cap.route.command_keywords, std::vector<std::string>{"git"});
    EXPECT_FALSE(cap.is_fallback);

    // All ten elements in positional form. In the route, null stands for a command_regex that is
    // not set, and the "g" after the argument prefixes is the group.
    const RunRouteCapability full = parse_route_capability_json(
        R"(["f", false, 0, [["k"], null, [["c", ["a"]]], "g"], ["s"], {}, {"p": [["-o"]]}, {}, {}, true])");
    EXPECT_FALSE(full.enabled);
    EXPECT_EQ(full.route.route_group, "g");
    EXPECT_EQ(full.route.command_arg_prefixes[0].args, std::vector<std::string>{"a"});
    EXPECT_EQ(full.run_parse_hints.at("p").options_with_value, std::vector<std::string>{"-o"});
    EXPECT_TRUE(full.is_fallback);
}

TEST(RouteCapability, RejectedFiles) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Each text is reported by its first fault: {"enabled": true} lacks both required fields, yet
    // only `name` is mentioned. A null is refused where a field has a default, as with skills and
    // enabled, so leaving a field out is the way to get the default. A repeated struct field is an
    // error, unlike a repeated key in a map such as run_tool_aliases, where the later value wins.
    // An eleventh list element counts as trailing characters, not as a wrong length.
    const Case cases[] = {
        {R"({"name": "x", "route": {}, "priority": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"name": "x", "route": {}, "priority": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"name": "x", "route": {}, "priority": "3"})", "invalid type: string \"3\", expected u32"},
        {R"({"name": "x", "route": {}, "priority": 4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"name": "x", "route": {}, "priority": null})", "invalid type: null, expected u32"},
        {R"({"name": "x"})", "missing field `route`"},
        {R"({"enabled": true})", "missing field `name`"},
        {R"({"name": "x", "name": "y", "route": {}})", "duplicate field `name`"},
        {R"({"name": "x", "route": {}, "skills": null})", "invalid type: null, expected a sequence"},
        {R"({"name": "x", "route": {}, "enabled": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"name": "x", "route": {}, "enabled": null})", "invalid type: null, expected a boolean"},
        {R"({"name": "x", "route": "git"})", "invalid type: string \"git\", expected struct RunRouteConfig"},
        {R"({"name": "x", "route": {"route_group": null}})", "invalid type: null, expected a string"},
        {R"({"name": "x", "route": {"command_arg_prefixes": [[]]}})",
         "invalid length 0, expected struct RunRouteArgPrefix with 2 elements"},
        {R"({"name": "x", "route": {"command_arg_prefixes": [{"args": []}]}})", "missing field `command`"},
        {R"({"name": "x", "route": {}, "run_parse_hints": {"git": 1}})",
         "invalid type: integer `1`, expected struct RunParseHints"},
        {R"({"name": "x", "route": {}, "run_tool_aliases": ["git"]})", "invalid type: sequence, expected a map"},
        {R"("vcs")", "invalid type: string \"vcs\", expected struct RunRouteCapability"},
        {R"([])", "invalid length 0, expected struct RunRouteCapability with 10 elements"},
        {R"(["x", true, 3])", "invalid length 3, expected struct RunRouteCapability with 10 elements"},
        {R"(["x", true, 3, {}, [], {}, {}, {}, {}, false, 1])", "trailing characters"},
        {R"({"name": "x", "route": {}} {})", "trailing characters"},
        {"\xEF\xBB\xBF{\"name\": \"x\", \"route\": {}}", "expected value"},
        {R"({"name": "x", "route": {},})", "trailing comma"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.message) << c.text;
    }
}

TEST(RouteCapability, ErrorTextCarriesThePosition) {
    try {
        // The position is that of the last character of the faulty value. On the third line, two
        // blanks, "route": {}, and "priority": fill the columns up to 27, the minus sign is column
        // 28 and the digit 1 is column 29.
        parse_route_capability_json("{\n  \"name\": \"x\",\n  \"route\": {}, \"priority\": -1\n}");
        FAIL() << "accepted";
    } catch (const JsonError& err) {
        EXPECT_STREQ(err.what(), "invalid value: integer `-1`, expected u32 at line 3 column 29");
    }
}

TEST(RouteCapability, FallbackCapability) {
    // The fallback comes as a whole table of one entry, not as a bare capability. Its empty
    // keyword list and is_fallback flag are what set it apart from a capability loaded with
    // defaults.
    const RouteTable table = fallback_capability();
    ASSERT_EQ(table.size(), 1u);
    const RunRouteCapability& cap = table[0];
    EXPECT_EQ(cap.name, "generic_text");
    EXPECT_TRUE(cap.enabled);
    EXPECT_EQ(cap.priority, 0u);
    EXPECT_EQ(cap.route.route_group, "generic");
    EXPECT_TRUE(cap.route.command_keywords.empty());
    EXPECT_TRUE(cap.is_fallback);
}

// Gives each test a fresh directory and a recorder for the warnings raised while loading. The
// directory is read when load() is called, so a test writes its files first. Recorded events add
// up over several loads in one test.
class RouteDir : public ::testing::Test {
protected:
    TempDir tmp;
    EventRecorder events;

    RouteTable load() { return load_route_dir(tmp.path()); }
};

TEST_F(RouteDir, MissingDirectoryGivesTheFallbackSilently) {
    // A directory that does not exist is a normal state, not a failure: the table still holds the
    // fallback and no warning is raised.
    const RouteTable table = load_route_dir(tmp.path() / "nowhere");
    EXPECT_EQ(names_of(table), std::vector<std::string>{"generic_text"});
    EXPECT_TRUE(events.events().empty());
}

TEST_F(RouteDir, RouteFilesSortedByPriorityThenFallback) {
    tmp.write("a_route.json", R"({"name": "a", "priority": 5, "route": {}})");
    tmp.write("b.route.json", R"({"name": "b", "route": {}})");
    // This file and the next two hold text that would raise a parse warning if they were read, so
    // the empty event list at the end proves that they were passed over by name. The ending must
    // be _route.json or .route.json, in lower case, with nothing after it.
    tmp.write("c.json", "not json at all");
    tmp.write("X_ROUTE.JSON", "not json at all");
    tmp.write("d_route.json.bak", "not json at all");
    // The ending alone is enough of a name. This entry also ties with the built-in fallback at
    // priority 0 and must still come before it, while "b" leads the table with the default of 10.
    tmp.write("_route.json", R"({"name": "bare", "priority": 0, "route": {}})");
    EXPECT_EQ(names_of(load()), (std::vector<std::string>{"b", "a", "bare", "generic_text"}));
    EXPECT_TRUE(events.events().empty());
}

TEST_F(RouteDir, HighestPriorityFirst) {
    // The two priorities differ by one at the top of the range. They must be compared as whole
    // numbers: in single precision both would round to 4294967296 and the order would be lost.
    tmp.write("low_route.json", R"({"name": "low", "priority": 4294967294, "route": {}})");
    tmp.write("top_route.json", R"({"name": "top", "priority": 4294967295, "route": {}})");
    EXPECT_EQ(names_of(load()), (std::vector<std::string>{"top", "low", "generic_text"}));
}

TEST_F(RouteDir, FileFallbackReplacesTheBuiltIn) {
    // An enabled fallback from a file keeps the built-in one out of the table, so "generic_text"
    // is absent here and the table still ends with a fallback.
    tmp.write("own_route.json", R"({"name": "own", "priority": 0, "is_fallback": true, "route": {}})");
    tmp.write("x_route.json", R"({"name": "x", "route": {}})");
    EXPECT_EQ(names_of(load()), (std::vector<std::string>{"x", "own"}));
}

TEST_F(RouteDir, DisabledFallbackDoesNotCount) {
    // The disabled entry is left out of the table and does not count as a fallback either. If it
    // did, the table would end up with no fallback at all.
    tmp.write("own_route.json", R"({"name": "own", "enabled": false, "is_fallback": true, "route": {}})");
    tmp.write("x_route.json", R"({"name": "x", "route": {}})");
    EXPECT_EQ(names_of(load()), (std::vector<std::string>{"x", "generic_text"}));
}

TEST_F(RouteDir, DisabledFileIsStillParsed) {
    // Being disabled is known only once the file has been parsed, so a disabled file with a fault
    // still raises its warning, while a valid one disappears without a trace.
    tmp.write("off_route.json", R"({"name": "off", "enabled": false, "route": {}})");
    tmp.write("bad_route.json", R"({"name": "bad", "enabled": false, "route": {}, "priority": -1})");
    EXPECT_EQ(names_of(load()), std::vector<std::string>{"generic_text"});
    const auto recorded = events.events();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, DiagLevel::Warn);
    EXPECT_EQ(recorded[0].target, kTarget);
    // A warning is built as code, path and error text joined by colons. Here the error text
    // includes the position, unlike the messages in the table of rejected texts.
    EXPECT_EQ(recorded[0].message, "E_PLUGIN_CONFIG_PARSE:" + (tmp.path() / "bad_route.json").string() +
                                       ":invalid value: integer `-1`, expected u32 at line 1 column 61");
}

TEST_F(RouteDir, SameNameTwiceKeepsBoth) {
    // Names are not unique keys: neither entry replaces the other. Priority 7 puts "second" ahead
    // of "first", and the fallback makes the third entry.
    tmp.write("one_route.json", R"({"name": "same", "priority": 3, "route": {"route_group": "first"}})");
    tmp.write("two_route.json", R"({"name": "same", "priority": 7, "route": {"route_group": "second"}})");
    const RouteTable table = load();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].route.route_group, "second");
    EXPECT_EQ(table[1].route.route_group, "first");
}

TEST_F(RouteDir, UnreadableFilesAreReportedAndSkipped) {
    // Three ways to fail, under two codes. A byte order mark is valid UTF-8, so the file is read
    // and the parser then refuses it. The lone byte E9 is not valid UTF-8, so that file fails
    // while being read, and so does a directory that bears a route file's name. None of them stops
    // the good file from loading.
    const fs::path bom = tmp.write("bom_route.json", "\xEF\xBB\xBF{\"name\": \"bom\", \"route\": {}}");
    const fs::path latin1 = tmp.write("latin_route.json", "{\"name\": \"caf\xE9\", \"route\": {}}");
    const fs::path dir = tmp.mkdir("dir_route.json");
    tmp.write("good_route.json", R"({"name": "good", "route": {}})");
    EXPECT_EQ(names_of(load()), (std::vector<std::string>{"good", "generic_text"}));

    auto recorded = events.events();
    ASSERT_EQ(recorded.size(), 3u);
    std::vector<std::string> messages;
    for (const auto& event : recorded) {
        EXPECT_EQ(event.level, DiagLevel::Warn);
        EXPECT_EQ(event.target, kTarget);
        messages.push_back(event.message);
    }
    // Files are met in whatever order the directory lists them, so the messages are sorted before
    // they are compared. PARSE sorts before READ, and of the two READ messages dir_route.json
    // comes before latin_route.json under the same parent path.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages[0], "E_PLUGIN_CONFIG_PARSE:" + bom.string() + ":expected value at line 1 column 1");
    EXPECT_EQ(messages[1], "E_PLUGIN_CONFIG_READ:" + dir.string() + ":Is a directory (os error 21)");
    EXPECT_EQ(messages[2], "E_PLUGIN_CONFIG_READ:" + latin1.string() + ":stream did not contain valid UTF-8");
}

// A route file name that is not UTF-8 is passed over silently; a directory name that
// is not UTF-8 is shown with U+FFFD in the warnings.
TEST_F(RouteDir, NamesThatAreNotUtf8) {
    // The content would raise a parse warning if the file were opened, so the absence of events
    // shows that the name alone rules it out. The first load also does not descend into the
    // subdirectory, whose "[]" would raise one as well.
    tmp.write("caf\xE9_route.json", "not json at all");
    tmp.write("d\xFF/bad_route.json", "[]");
    EXPECT_EQ(names_of(load()), std::vector<std::string>{"generic_text"});
    EXPECT_TRUE(events.events().empty());

    EXPECT_EQ(names_of(load_route_dir(tmp.path() / "d\xFF")), std::vector<std::string>{"generic_text"});
    // The first load left no events, so the single one here comes from loading the subdirectory.
    // Its files are found through the raw bytes of the path, and only the text of the warning has
    // the bad byte replaced.
    const auto recorded = events.events();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].message, "E_PLUGIN_CONFIG_PARSE:" + tmp.path().string() +
                                       "/d\uFFFD/bad_route.json:invalid length 0, expected struct "
                                       "RunRouteCapability with 10 elements at line 1 column 2");
}

TEST(PluginsConfigDir, FirstExistingCandidate) {
    // Declared before the guard, so it is destroyed after it: the temporary directory is still
    // there when the guard's destructor runs.
    TempDir tmp;
    const fs::path work = tmp.mkdir("a/b");
    const CurrentDirGuard cwd(work);
    // With no candidate on disk the answer is the first one, so callers get a usable relative path
    // and not an empty one.
    EXPECT_EQ(find_plugins_config_dir(), fs::path("./config/plugins"));
    EXPECT_EQ(config_dir(), fs::path("./config"));

    // From a/b the new directory lies two levels up, hence the ../../ in the result. config_dir()
    // gives the parent of whichever plugins path was found.
    tmp.mkdir("config/plugins");
    EXPECT_EQ(find_plugins_config_dir(), fs::path("../../config/plugins"));
    EXPECT_EQ(config_dir(), fs::path("../../config"));

    // Now both candidates exist and the nearer one wins. Only existence is tested, so a plain file
    // at that path hides the real directory further up.
    tmp.write("a/b/config/plugins", "a file counts too");
    EXPECT_EQ(find_plugins_config_dir(), fs::path("./config/plugins"));
    EXPECT_EQ(config_dir(), fs::path("./config"));
}

TEST(PluginsConfigDir, BuiltDirectoryIsTheSourceTreeOutsideAnInstalledPackage) {
    // The test data directory lies two levels below the root of the source tree. parent_path()
    // drops one component at a time, and a trailing slash would use up one of the two steps.
    const fs::path source_tree = fs::path(testing_support::compiled_test_data_dir()).parent_path().parent_path();
    EXPECT_EQ(built_plugins_dir(), source_tree / "config" / "plugins");
}

TEST(ShellWords, SplitsLikeAShell) {
    // No list of words means that a quote was left open; an empty list means that the line was
    // read and held no words.
    struct Case {
        std::string_view line;
        std::optional<std::vector<std::string>> words;
    };
    using W = std::vector<std::string>;
    const Case cases[] = {
        {R"(ab"c d"'e')", W{"abc de"}},
        {"a   b", W{"a", "b"}},
        {R"(git commit -m "fix it")", W{"git", "commit", "-m", "fix it"}},
        {"git commit -m ''", W{"git", "commit", "-m"}},
        {R"(git 'a\b')", W{"git", R"(a\b)"}},
        {R"(x "a\"b")", W{"x", R"(a"b)"}},
        {R"(x "a\\b")", W{"x", R"(a\b)"}},
        {R"(x "a\nb")", W{"x", R"(a\nb)"}},
        {R"(x "abc)", std::nullopt},
        {R"(x "abc\)", std::nullopt},
        {"x 'abc", std::nullopt},
        {R"(x a\ b)", W{"x", R"(a\)", "b"}},
        {R"(x 'a"b' "c'd")", W{"x", R"(a"b)", "c'd"}},
        {"", W{}},
        {" \t ", W{}},
        {"\u3000git\u00a0status\u2003-s", W{"git", "status", "-s"}},
        {"\"\"", W{}},
        {"caf\u00e9 \"\u00fcber all\"", W{"caf\u00e9", "\u00fcber all"}},
        // Quotes after the first word: escapes, quotes inside the other kind, broken bytes.
        {R"(x "a\\" 'b"c' "d\"e" f)", W{"x", R"(a\)", R"(b"c)", R"(d"e)", "f"}},
        {R"(x "a\\\" b)", std::nullopt},
        {"x \xC3'a b' \xE2\x82\"c\"", W{"x", "\xC3" "a b", "\xE2\x82" "c"}},
        {"x \xC3'a", std::nullopt},
        // Words that stand as written beside words built from pieces, in one line.
        {R"(git "log" --format='%h %s' a"b"c -- 'src/main.c' x)",
         W{"git", "log", "--format=%h %s", "abc", "--", "src/main.c", "x"}},
    };
    // One list reused from line to line, as it keeps its room.
    std::vector<std::string> reused;
    for (const Case& c : cases) {
        EXPECT_EQ(split_shell_words(c.line), c.words) << c.line;
        // The return value is the number of words, and the list may be longer than that: after a
        // line of four words, one of three can leave an old word at the end. Only the first count
        // entries belong to the current line.
        const std::optional<std::size_t> count = split_shell_words_into(c.line, reused);
        EXPECT_EQ(count.has_value(), c.words.has_value()) << c.line;
        if (count && c.words) EXPECT_EQ(W(reused.begin(), reused.begin() + *count), *c.words) << c.line;
        // The first word alone, read the same way.
        const FirstShellWord first = first_shell_word(c.line);
        // This flag speaks for the whole line, not just for the first word, so the rest of the
        // line has to be scanned as well.
        EXPECT_EQ(first.quotes_closed, c.words.has_value()) << c.line;
        // A word is expected only when the line's quotes close and it has a word at all. For x
        // 'abc the leading x is complete, yet it is withheld, so that this function agrees with
        // the full split on which lines are unreadable.
        const std::optional<std::string> expected =
            c.words && !c.words->empty() ? std::optional(c.words->front()) : std::nullopt;
        EXPECT_EQ(first.word, expected) << c.line;
    }
}

TEST(ShellWords, NormalizesProgramNames) {
    struct Case {
        std::string_view word;
        std::string_view name;
    };
    // The name is the last path component, with either slash as separator, in lower case and
    // without surrounding quotes. One known extension is removed, and only once: hg.exe.exe
    // becomes hg.exe, and .exe becomes empty. Trailing slashes and "." components are skipped, so
    // a//b/./ gives b. Where no component can serve as a name, as in bin/.. or a lone slash, the
    // text stays whole. A drive prefix is dropped from D:git, but C: alone is kept.
    const Case cases[] = {
        {R"(C:\Program Files\Git\bin\git.exe)", "git"},
        {"/usr/bin/SVN", "svn"},
        {"git.EXE", "git"},
        {"hg.exe.exe", "hg.exe"},
        {R"(""p4"")", "p4"},
        {R"(tools\run.PS1)", "run"},
        {"x.cmd", "x"},
        {"y.Bat", "y"},
        {"command.com", "command"},
        {".exe", ""},
        {"exe", "exe"},
        {"./svn/", "svn"},
        {"bin/..", "bin/.."},
        {"/", "/"},
        {"C:", "c:"},
        {"D:git", "git"},
        {"a//b/./", "b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_program_name(c.word), c.name) << c.word;
    }
}

// The table of the resolution examples: a "vcs" capability of priority 10 listing
// git, svn and p4, with hints for git.
RouteTable example_table() {
    // Here -C may carry its value either in the next word or attached, while -c is listed only as
    // taking the next word. svn and p4 have no hints, so their options are never followed by a
    // value.
    return {parse_route_capability_json(R"({
        "name": "vcs", "priority": 10,
        "route": {"command_keywords": ["git", "svn", "p4"]},
        "run_parse_hints": {"git": {"options_with_value": ["-C", "-c"], "inline_value_prefixes": ["-C"]}}
    })")};
}

TEST(CommandRoute, ResolvesEchoedCommandLines) {
    // No program means that the line must not resolve, and the args are then not looked at.
    struct Case {
        std::string_view line;
        std::optional<std::string> program;
        std::vector<std::string> args;
    };
    // Options before the sub-command are dropped and the rest is kept in lower case. In git -C
    // /repo status, -C takes /repo with it, so the args start at status. svn has no hints, so in
    // svn -r 5 log the -r is skipped alone and 5 is taken for the sub-command. After -- the next
    // word is taken even if it starts with a dash. A line with nothing left after the options,
    // such as git or git -C, gives no route.
    const Case cases[] = {
        {"git status --short", "git", {"status", "--short"}},
        {"GIT Status", "git", {"status"}},
        {R"("C:\Tools\Git.exe" Log)", "git", {"log"}},
        {"/usr/local/bin/git.EXE diff HEAD", "git", {"diff", "head"}},
        {"git -C /repo status", "git", {"status"}},
        {"git -C/repo status", "git", {"status"}},
        {"git -c core.pager=cat log", "git", {"log"}},
        {"git --git-dir=/x status", "git", {"status"}},
        {"git --no-pager log", "git", {"log"}},
        {"git -- -weird", "git", {"-weird"}},
        {"  git commit -m \"Fix It\"  \r", "git", {"commit", "-m", "fix it"}},
        {"git --", std::nullopt, {}},
        {"git", std::nullopt, {}},
        {"git -C", std::nullopt, {}},
        {"svn -v info", "svn", {"info"}},
        {"svn -r 5 log", "svn", {"5", "log"}},
        {"p4 opened", "p4", {"opened"}},
        {"hg status", std::nullopt, {}},
        {"git log \"unclosed", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"   ", std::nullopt, {}},
    };
    const RouteTable table = example_table();
    for (const Case& c : cases) {
        const std::optional<CommandRoute> route = resolve_command_route(c.line, table);
        // Stops the test on a mismatch, because the lines below read the expected program whenever
        // a route was found.
        ASSERT_EQ(route.has_value(), c.program.has_value()) << c.line;
        if (!route) continue;
        EXPECT_EQ(route->program, *c.program) << c.line;
        EXPECT_EQ(route->args, c.args) << c.line;
    }
}

TEST(CommandRoute, OnlyTheFirstListingVcsCapabilityIsConsulted) {
    RouteTable table = example_table();
    // A lower-priority capability that would find a sub-command where the first finds none.
    table.push_back(parse_route_capability_json(
        R"({"name": "vcs", "priority": 1, "route": {"command_keywords": ["git"]}})"));
    EXPECT_EQ(resolve_command_route("git -C", table), std::nullopt);
    // The first capability knows that -C takes a value, so /r is used up and no sub-command is
    // left. The added one has no hints, would skip -C alone and answer with /r; it must not be
    // asked after the first has listed git.
    EXPECT_EQ(resolve_command_route("git -C /r", table), std::nullopt);
}

TEST(CommandRoute, CapabilityChoice) {
    const auto resolve = [](std::string_view capability_json, std::string_view line) {
        // The table holds nothing but the given capability, not even a fallback, so a result can
        // come only from it.
        const RouteTable table{parse_route_capability_json(capability_json)};
        return resolve_command_route(line, table);
    };
    // Grouped "vcs" under another name.
    EXPECT_TRUE(resolve(R"({"name": "x", "route": {"route_group": "vcs", "command_keywords": ["HG"]}})", "hg st"));
    // Neither named nor grouped "vcs".
    EXPECT_FALSE(resolve(R"({"name": "build", "route": {"command_keywords": ["git"]}})", "git status"));
    // Name and group compare byte for byte.
    EXPECT_FALSE(resolve(R"({"name": "VCS", "route": {"command_keywords": ["git"]}})", "git status"));
    // Disabled and fallback capabilities are never used.
    EXPECT_FALSE(resolve(R"({"name": "vcs", "enabled": false, "route": {"command_keywords": ["git"]}})", "git status"));
    // Apart from is_fallback this capability fits the line in name and keyword, so the flag alone
    // is what keeps it from being used.
    EXPECT_FALSE(resolve(R"({"name": "vcs", "is_fallback": true, "route": {"command_keywords": ["git"]}})", "git status"));
    // Hints are keyed exactly: "Git" hints are not those of git, so -C is a plain option.
    const auto route = resolve(R"({"name": "vcs", "route": {"command_keywords": ["git"]},
                                   "run_parse_hints": {"Git": {"options_with_value": ["-C"]}}})",
                               "git -C /repo status");
    // The route is read below, so the test has to end here if there is none.
    ASSERT_TRUE(route);
    EXPECT_EQ(route->args, (std::vector<std::string>{"/repo", "status"}));
}

TEST(CommandRoute, ScanRouteArguments) {
    // The hint is in capitals and the words are not: options are compared without regard to case.
    // If they were compared exactly, --work-tree would count as a plain option and /w would be
    // found at index 1.
    const RunRouteCapability cap = parse_route_capability_json(R"({
        "name": "vcs", "route": {},
        "run_parse_hints": {"git": {"options_with_value": ["--WORK-TREE"], "inline_value_prefixes": ["-c"]},
                            "hg": {"inline_value_prefixes": [""]}}
    })");
    using W = std::vector<std::string>;
    // The expected value is the index in words of the first one that is neither an option nor an
    // option's value.
    struct Case {
        std::string_view program;
        W words;
        std::optional<std::size_t> found;
    };
    // In the first case --work-tree and /w are skipped together, which gives index 2. After a --
    // the next word is taken whatever it is, even a second --. An option with an equals sign
    // carries its own value, so --A=b and -x are skipped one at a time. The last case shows that
    // -- is recognised before the inline prefixes are tried; otherwise the empty prefix would use
    // it up like any other word.
    const Case cases[] = {
        {"git", W{"--work-tree", "/w", "status"}, 2},
        {"git", W{"--work-tree"}, std::nullopt},
        {"git", W{"-C", "x"}, 1},  // "-c" carries a value only inline
        {"git", W{"-Cx", "y"}, 1},
        {"git", W{"--", "status"}, 1},
        {"git", W{"--", "--", "x"}, 1},
        {"svn", W{"-c", "x"}, 1},
        {"svn", W{"--A=b", "-x", "update"}, 2},
        {"svn", W{"--A", "b"}, 1},
        {"svn", W{}, std::nullopt},
        // The empty inline prefix makes every non-empty word an option with its value.
        {"hg", W{"status"}, std::nullopt},
        {"hg", W{"--", "status"}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_route_arguments(cap, c.program, c.words), c.found) << c.program << " " << c.words.size();
    }
}

TEST(RouteTableOnce, ResolvesThroughTheProcessWideTable) {
    TempDir tmp;
    tmp.write("vcs_route.json", R"({"name": "vcs", "route": {"command_keywords": ["git"], "route_group": "vcs"}})");
    // Replaces the table that the whole process shares, so the route file has to be written before
    // this call.
    reload_route_table_for_testing(tmp.path());
    EXPECT_EQ(names_of(route_table_once()), (std::vector<std::string>{"vcs", "generic_text"}));
    // Called without a table, the lookup uses the shared one that was just loaded.
    const std::optional<CommandRoute> route = resolve_command_route("git push origin main");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->args, (std::vector<std::string>{"push", "origin", "main"}));

    // Without a "vcs" capability nothing resolves.
    reload_route_table_for_testing(tmp.path() / "missing");
    EXPECT_EQ(names_of(route_table_once()), std::vector<std::string>{"generic_text"});
    // The fallback is still in the table, but it is never a candidate for resolving a command.
    EXPECT_EQ(resolve_command_route("git push origin main"), std::nullopt);

    // The shared table outlives this test, so it is loaded again from the built directory and the
    // tests that run later do not see the temporary one.
    reload_route_table_for_testing(built_plugins_dir());
}

}  // namespace
}  // namespace brevora
