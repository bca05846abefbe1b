// The "vcs" plugin: construction from its defaults and the override layers (files, readers,
// warnings), its confidence in can_handle, and compress with its lossless copy, its per-line
// pass and the host's compaction context, alone and inside the pipeline.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/text_utils.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

namespace fs = std::filesystem;
using testing_support::allocation_count;
using testing_support::make_slice;
using testing_support::ScopedRouteTable;
using testing_support::TempDir;
using testing_support::TestContext;
using Words = std::vector<std::string>;
using Metadata = std::map<std::string, std::string>;

// An environment with at most BREVORA_VCS_CONFIG set.
EnvSource env_with(std::optional<std::string> config) {
    // The source captures its value by copy, so it stays valid after the argument is gone. Other
    // names come back unset, which keeps a variable set in the tester's shell from changing a
    // result.
    return [config](std::string_view name) -> std::optional<std::string> {
        if (name == "BREVORA_VCS_CONFIG") return config;
        return std::nullopt;
    };
}

// A plugin built over `dir` and the variable's value, with the warnings it printed.
struct Built {
    // The plugin is held by value, so a test may keep the whole record, or move the plugin out
    // alone when it wants to change it with apply_override.
    VcsPlugin plugin;
    std::vector<std::string> warnings;
};

// Runs one construction and collects what it warns about. The callback appends to a local vector
// by reference, so the vector may be moved out only after the constructor has returned. With no
// directory there are no file layers, and with no config the variable reads as unset, so a call
// with std::nullopt alone gives the defaults.
Built build(std::optional<fs::path> dir, std::optional<std::string> config = std::nullopt) {
    std::vector<std::string> warnings;
    VcsPlugin plugin(VcsConfigSources{std::move(dir), env_with(std::move(config)),
                                      [&warnings](std::string_view line) { warnings.emplace_back(line); }});
    return {std::move(plugin), std::move(warnings)};
}

// The result is a pointer because two states must stay apart: null when the table has no entry for
// the tool, and an empty list when an entry exists without words. MergingARecord checks one of
// each.
const Words* whitelist(const VcsPlugin& plugin, VcsTool tool) { return plugin.command_whitelists().find(tool); }

// ---- Construction and override files ------------------------------------------------------

TEST(VcsPluginConfig, Defaults) {
    const Built built = build(std::nullopt);
    EXPECT_TRUE(built.warnings.empty());
    const VcsPlugin& plugin = built.plugin;
    EXPECT_EQ(plugin.name(), "vcs");
    EXPECT_EQ(plugin.priority(), 150);
    // The 1 is max_blank_lines, the number of blank lines a run is cut down to. The three switches
    // stand for collapsing blank lines, compacting leading whitespace and turning paths into
    // references, and all are on by default.
    EXPECT_EQ(plugin.options(), (VcsTextOptions{1, true, true, true}));
    // The counts pin the shipped whitelists, so adding or dropping a sub-command word has to be
    // matched here. The words also feed the confidence in can_handle, which gives 0.04 for a word
    // up to a cap of 0.20.
    const std::pair<VcsTool, std::size_t> sizes[] = {
        {VcsTool::Git, 23}, {VcsTool::Svn, 28}, {VcsTool::Hg, 44},     {VcsTool::P4, 35},
        {VcsTool::Cvs, 14}, {VcsTool::Bzr, 14}, {VcsTool::Fossil, 14}, {VcsTool::Darcs, 16},
    };
    for (const auto& [tool, size] : sizes) {
        // A fatal assertion, because the next line dereferences the pointer.
        ASSERT_NE(whitelist(plugin, tool), nullptr);
        EXPECT_EQ(whitelist(plugin, tool)->size(), size) << vcs_tool_name(tool);
        ASSERT_NE(plugin.signatures().find(tool), nullptr);
        EXPECT_EQ(plugin.signatures().find(tool)->size(), 3u);
    }
    EXPECT_EQ(whitelist(plugin, VcsTool::Git)->front(), "status");
    EXPECT_EQ(whitelist(plugin, VcsTool::Darcs)->back(), "obliterate");
    EXPECT_EQ(*plugin.signatures().find(VcsTool::P4), (Words{"perforce", "client error:", "... //"}));
    // Plugins built with the defaults share the tables.
    EXPECT_EQ(&build(std::nullopt).plugin.signatures(), &plugin.signatures());
}

// The blocks below share one directory and run in order. A file written by one block is still
// there for the next unless it is overwritten or removed, so moving a block changes what the later
// ones read.
TEST(VcsPluginConfig, LayersAndTheirWarnings) {
    const TempDir dir;
    const fs::path repo = dir.path() / "config";
    const fs::path local = dir.path() / ".brevora";
    {
        // A valid JSON file wins; the TOML file beside it is never read.
        dir.write("config/vcs_plugin.json", R"({"max_blank_lines": 2})");
        dir.write("config/vcs_plugin.toml", "this is = = not toml");
        const Built built = build(dir.path());
        EXPECT_TRUE(built.warnings.empty());
        EXPECT_EQ(built.plugin.options().max_blank_lines, 2u);
    }
    {
        // An invalid JSON file beside a valid TOML file: one warning, the TOML file applies.
        dir.write("config/vcs_plugin.json", "{");
        dir.write("config/vcs_plugin.toml", "max_blank_lines = 3\n");
        const Built built = build(dir.path());
        ASSERT_EQ(built.warnings.size(), 1u);
        EXPECT_EQ(built.warnings[0], "[brevora:vcs] invalid repo config " + (repo / "vcs_plugin.json").string() +
                                         ": EOF while parsing an object at line 1 column 1");
        EXPECT_EQ(built.plugin.options().max_blank_lines, 3u);
    }
    {
        // Both invalid: two warnings, then the layer's own; the settings stay.
        dir.write("config/vcs_plugin.toml", "max_blank_lines = \"x\"\n");
        // The JSON file still holds the lone brace from the block before, so now both candidates
        // of the layer fail.
        const Built built = build(dir.path());
        ASSERT_EQ(built.warnings.size(), 3u);
        // Only the start is compared, since an excerpt of the file follows the position. The key
        // takes 15 characters and the equals sign with its blanks 3, so the rejected value begins
        // in column 19.
        EXPECT_TRUE(built.warnings[1].starts_with("[brevora:vcs] invalid repo config " +
                                                  (repo / "vcs_plugin.toml").string() +
                                                  ": TOML parse error at line 1, column 19\n"))
            << built.warnings[1];
        // The layer adds this summary when none of its candidates could be used. The block before
        // had a valid TOML file and so got one warning without it.
        EXPECT_EQ(built.warnings[2],
                  "[brevora:vcs] no valid repo vcs_plugin config found; using previous defaults/overrides");
        EXPECT_EQ(built.plugin.options().max_blank_lines, 1u);
    }
    {
        // Only an invalid JSON file: its warning and the layer's.
        fs::remove(repo / "vcs_plugin.toml");
        // The JSON file is still the broken one. A TOML file that does not exist is passed over in
        // silence, which leaves one read warning and the summary.
        const Built built = build(dir.path());
        ASSERT_EQ(built.warnings.size(), 2u);
        EXPECT_TRUE(built.warnings[1].starts_with("[brevora:vcs] no valid repo"));
    }
    {
        // "local" over "repo", the variable over both.
        dir.write("config/vcs_plugin.json", R"({"max_blank_lines": 2, "command_whitelists": {"git": ["repo"]}})");
        dir.write(".brevora/vcs_plugin.toml", "max_blank_lines = 3\n[command_whitelists]\ngit = [\"local\"]\n");
        const fs::path env = dir.write("env.json", R"({"command_whitelists": {"git": ["env"]}})");
        // Layers merge field by field. The variable's file sets no max_blank_lines, so the 3 of
        // the local layer stays, while its git list replaces the local one as a whole instead of
        // adding to it.
        const Built built = build(dir.path(), env.string());
        EXPECT_TRUE(built.warnings.empty());
        EXPECT_EQ(built.plugin.options().max_blank_lines, 3u);
        EXPECT_EQ(*whitelist(built.plugin, VcsTool::Git), Words{"env"});
        dir.write(".brevora/vcs_plugin.toml", "compact_leading_ws = false\n");
        // The local file now sets one switch and nothing else, and the variable is unset. What the
        // repo layer gave, the limit of 2 and its git list, therefore shows through.
        const Built kept = build(dir.path());
        EXPECT_EQ(kept.plugin.options().max_blank_lines, 2u);
        EXPECT_FALSE(kept.plugin.options().compact_leading_ws);
        EXPECT_EQ(*whitelist(kept.plugin, VcsTool::Git), Words{"repo"});
    }
    {
        // Without a current directory only the variable applies.
        const fs::path env = dir.write("env.toml", "dictionaryize_paths = false\n");
        // The directory still holds both layers from the blocks above. None of their settings may
        // appear here, so max_blank_lines is back at its default of 1.
        const Built built = build(std::nullopt, env.string());
        EXPECT_TRUE(built.warnings.empty());
        EXPECT_FALSE(built.plugin.options().dictionaryize_paths);
        EXPECT_EQ(built.plugin.options().max_blank_lines, 1u);
    }
    // A directory without either layer prints nothing.
    const TempDir empty;
    EXPECT_TRUE(build(empty.path()).warnings.empty());
    (void)local;
}

// The builds of the table get no directory, so each warning they collect comes from the variable
// alone and whole lists can be compared.
TEST(VcsPluginConfig, TheVariable) {
    const TempDir dir;
    struct Case {
        std::optional<std::string> value;
        std::vector<std::string> warnings;
    };
    const std::string missing = (dir.path() / "missing.json").string();
    const std::string yaml = dir.write("x.yaml", "a: 1").string();
    const std::string folder = dir.mkdir("folder.json").string();
    // The byte E9 starts a longer sequence in UTF-8, and the quote after it cannot continue one.
    // The path itself is valid here, so the file is opened and it is the content that gets
    // refused.
    const std::string bad_bytes = dir.write("latin.json", "{\"signatures\": {\"git\": [\"caf\xE9\"]}}").string();
    const Case cases[] = {
        {std::nullopt, {}},
        {"  \t ", {}},
        {"", {}},
        {std::string("caf\xE9.json"), {}},  // not UTF-8: as if unset
        {missing, {"[brevora:vcs] invalid BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:" + missing +
                   ":No such file or directory (os error 2)"}},
        {yaml, {"[brevora:vcs] invalid BREVORA_VCS_CONFIG: Unsupported VCS config format"}},
        {folder, {"[brevora:vcs] invalid BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:" + folder +
                  ":Is a directory (os error 21)"}},
        {bad_bytes, {"[brevora:vcs] invalid BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:" + bad_bytes +
                     ":stream did not contain valid UTF-8"}},
        {"/dev/null", {"[brevora:vcs] invalid BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:/dev/null:not a regular file"}},
    };
    // Rows with an empty list must stay silent: an unset variable, a blank one and one that is not
    // UTF-8 count as no override at all. The other rows give one warning and leave construction to
    // finish.
    for (const Case& c : cases) EXPECT_EQ(build(std::nullopt, c.value).warnings, c.warnings) << c.value.value_or("unset");

    // The value is read as it stands, blanks included.
    dir.write(" spaced.json", R"({"max_blank_lines": 4})");
    // The value is a relative name, so it is looked up in the current directory, which the guard
    // sets for the rest of the test. With its leading blank cut off, the name would point to no
    // file and the limit would stay at 1.
    const testing_support::CurrentDirGuard cwd(dir.path());
    EXPECT_EQ(build(std::nullopt, " spaced.json").plugin.options().max_blank_lines, 4u);
}

// A FIFO without a writer, named as a candidate or by the variable, gives the read error at
// once instead of a read that waits.
TEST(VcsPluginConfig, FifoIsNoFile) {
    const TempDir dir;
    // mkfifo makes no parent directories, so the folder has to exist first.
    dir.mkdir("config");
    const fs::path fifo = dir.path() / "config" / "vcs_plugin.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A read that waited for a writer would never return.
    const Built layer = build(dir.path());
    const Built variable = build(std::nullopt, fifo.string());
    // The layer reports the read error and then its summary, as it does for a file that does not
    // parse. The variable has no summary, so the same FIFO gives one warning there.
    ASSERT_EQ(layer.warnings.size(), 2u);
    EXPECT_EQ(layer.warnings[0], "[brevora:vcs] invalid repo config " + fifo.string() + ": E_VCS_OVERRIDE_READ:" +
                                     fifo.string() + ":not a regular file");
    EXPECT_EQ(variable.warnings,
              Words{"[brevora:vcs] invalid BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:" + fifo.string() +
                    ":not a regular file"});
}

// Two records are applied to the same plugin, one after the other, and the warnings add up across
// both. The second half therefore starts from the tables the first half left behind.
TEST(VcsPluginConfig, MergingARecord) {
    VcsPlugin plugin = build(std::nullopt).plugin;
    std::vector<std::string> warnings;
    const VcsWarn warn = [&](std::string_view line) { warnings.emplace_back(line); };

    VcsOverrideConfig lists;
    // Tool keys are matched after trimming, without regard to case and through aliases, so "
    // SubVersion " reaches Svn and "GIT" reaches Git. An unknown key costs a warning, and the
    // other entries of the record still apply.
    lists.command_whitelists = {{" SubVersion ", {"up", "UP", "up"}}, {"svnx", {"x"}}, {"GIT", {"st"}}};
    lists.signatures = {{"bazaar2", {"y"}}};
    plugin.apply_override(lists, warn);
    EXPECT_EQ(warnings, (Words{"[brevora:vcs] unknown VCS tool key in command_whitelists: svnx",
                               "[brevora:vcs] unknown VCS tool key in signatures: bazaar2"}));
    EXPECT_EQ(*whitelist(plugin, VcsTool::Svn), (Words{"up", "UP", "up"}));  // taken as written
    EXPECT_EQ(*whitelist(plugin, VcsTool::Git), Words{"st"});
    // Without a replace flag, tools the record does not mention keep their default list.
    EXPECT_EQ(whitelist(plugin, VcsTool::Hg)->size(), 44u);

    VcsOverrideConfig replace;
    // The replace flag drops the whole table before the entries of the record go in. Git, which
    // the record leaves out, has no entry afterwards, while cvs with an empty list keeps an entry
    // that holds no words.
    replace.replace_command_whitelists = true;
    replace.command_whitelists = {{"hg", {"log"}}, {"cvs", {}}};
    // The record brings no signatures, so replacing them leaves an empty table instead of the
    // defaults.
    replace.replace_signatures = true;
    replace.max_blank_lines = 0;
    plugin.apply_override(replace, warn);
    EXPECT_EQ(whitelist(plugin, VcsTool::Git), nullptr);
    EXPECT_EQ(*whitelist(plugin, VcsTool::Hg), Words{"log"});
    ASSERT_NE(whitelist(plugin, VcsTool::Cvs), nullptr);
    EXPECT_TRUE(whitelist(plugin, VcsTool::Cvs)->empty());
    EXPECT_TRUE(plugin.signatures().empty());
    EXPECT_EQ(plugin.options().max_blank_lines, 0u);
    // A field the record leaves unset keeps its earlier value, even though its neighbour
    // max_blank_lines was changed to 0 by the same record.
    EXPECT_TRUE(plugin.options().collapse_blank_lines);
    // Still the two warnings of the first record: the keys of the second one are all known, and
    // dropping a table is not reported.
    EXPECT_EQ(warnings.size(), 2u);
}

// The rows fix both what the reader accepts and the exact wording and position of its errors,
// because that text ends up in the warning a user sees.
TEST(VcsOverrideFiles, JsonForm) {
    struct Case {
        std::string_view text;
        std::optional<VcsOverrideConfig> config;  // none: an error
        std::string_view error = {};
    };
    // The expected result of the array form, in which values are assigned by position:
    // dictionaryize_paths, compact_leading_ws, then collapse_blank_lines. Fields beyond the end of
    // the array stay unset, so reordering them changes what such a file means.
    VcsOverrideConfig flags;
    flags.dictionaryize_paths = true;
    flags.compact_leading_ws = false;
    flags.collapse_blank_lines = true;
    VcsOverrideConfig full;
    // The largest 64-bit value has to arrive exactly. A reader that went through a double could
    // not hold it.
    full.max_blank_lines = std::numeric_limits<std::uint64_t>::max();
    // Inside a map a repeated key is allowed and the last value wins, so "GIT" ends up with "b". A
    // repeated field of the record itself is an error, as the max_blank_lines row shows. Keys are
    // kept as written, since apply_override is what resolves them to tools.
    full.command_whitelists = {{"GIT", {"b"}}, {"svn", {}}};
    full.replace_signatures = true;
    // Null means unset for the optional fields but is an error for the replace flags, which are
    // plain booleans. Unknown keys are skipped whole. Positions count from 1 and mostly name the
    // last character read: for the duplicate field, column 40 is the closing quote of the second
    // key. The array row has eight valid elements, so its ninth, in column 45, is reported as
    // trailing.
    const Case cases[] = {
        {"{}", VcsOverrideConfig{}},
        {" \r\n{\"maxBlankLines\": 3, \"x\": [1, {\"y\": null}]}\t\n", VcsOverrideConfig{}},
        {R"({"dictionaryize_paths": null, "max_blank_lines": null})", VcsOverrideConfig{}},
        {"[true, false, true]", flags},
        {"[]", VcsOverrideConfig{}},
        {R"({"max_blank_lines": 18446744073709551615, "command_whitelists": {"GIT": ["a"], "svn": [], "GIT": ["b"]},
             "replace_signatures": true})",
         full},
        {R"({"max_blank_lines": 1, "max_blank_lines": 2})", std::nullopt,
         "duplicate field `max_blank_lines` at line 1 column 40"},
        {R"({"replace_signatures": null})", std::nullopt, "invalid type: null, expected a boolean at line 1 column 27"},
        {R"({"max_blank_lines": -1})", std::nullopt, "invalid value: integer `-1`, expected u64 at line 1 column 22"},
        {R"({"max_blank_lines": 1.5})", std::nullopt,
         "invalid type: floating point `1.5`, expected u64 at line 1 column 23"},
        {R"({"signatures": {"git": "x"}})", std::nullopt,
         "invalid type: string \"x\", expected a sequence at line 1 column 26"},
        {"[true, true, true, 1, {}, {}, false, false, 9]", std::nullopt, "trailing characters at line 1 column 45"},
        {"{} {}", std::nullopt, "trailing characters at line 1 column 4"},
        {"5", std::nullopt, "invalid type: integer `5`, expected struct VcsOverrideConfig at line 1 column 1"},
        {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        if (c.config) {
            EXPECT_EQ(parse_vcs_override_json(c.text), *c.config) << c.text;
            continue;
        }
        try {
            parse_vcs_override_json(c.text);
            // Reached only when the parser returned normally. It records the failure without
            // throwing, so the handler below cannot mistake it for a parser error.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const JsonError& error) {
            EXPECT_EQ(std::string_view(error.what()), c.error) << c.text;
        }
    }
}

// Unlike the JSON reader, which throws, the TOML reader returns either the record or the error
// text, so the tests ask which alternative is held before they read it.
TEST(VcsOverrideFiles, TomlForm) {
    VcsOverrideConfig lists;
    lists.collapse_blank_lines = false;
    lists.max_blank_lines = 0;
    lists.command_whitelists = {{"git", {"st", "ci"}}};
    lists.signatures = {{"hg", {}}};
    lists.replace_command_whitelists = true;
    // The last row mixes an inline table with a table under a header; both forms fill the same
    // kind of field. Unknown keys and unknown tables are ignored, and an empty text is a valid
    // record with nothing set.
    const std::pair<std::string_view, VcsOverrideConfig> valid[] = {
        {"", VcsOverrideConfig{}},
        {"unknown = [1, 2]\n[other]\nx = 1\n", VcsOverrideConfig{}},
        {"collapse_blank_lines = false\nmax_blank_lines = 0\nreplace_command_whitelists = true\n"
         "command_whitelists = { git = [\"st\", \"ci\"] }\n[signatures]\nhg = []\n",
         lists},
    };
    for (const auto& [text, config] : valid) {
        const VcsOverrideResult result = parse_vcs_override_toml(text);
        // The message on the right is evaluated only when the assertion fails, and then the result
        // does hold the string, so std::get cannot throw on a valid record.
        ASSERT_TRUE(std::holds_alternative<VcsOverrideConfig>(result)) << std::get<std::string>(result);
        EXPECT_EQ(std::get<VcsOverrideConfig>(result), config) << text;
    }
    // The first two rows give the whole message with its excerpt and the others just the position.
    // In the list row the number 1 stands in column 13 of the second line, so the error points at
    // the element and not at the list. The unclosed bracket is reported in column 6, one past the
    // five characters of the text.
    const std::pair<std::string_view, std::string_view> invalid[] = {
        {"max_blank_lines = -1\n",
         "TOML parse error at line 1, column 19\n  |\n1 | max_blank_lines = -1\n  |                   ^\n"
         "invalid value: integer `-1`, expected a non-negative integer"},
        {"\ncompact_leading_ws = \"yes\"",
         "TOML parse error at line 2, column 22\n  |\n2 | compact_leading_ws = \"yes\"\n  |                      ^\n"
         "invalid type: string \"yes\", expected a boolean"},
        {"[command_whitelists]\ngit = [\"a\", 1]\n", "TOML parse error at line 2, column 13\n"},
        {"signatures = 3\n", "TOML parse error at line 1, column 14\n"},
        {"a = 1\na = 2\n", "TOML parse error at line 2, column "},
        {"x = [", "TOML parse error at line 1, column 6\n"},
    };
    for (const auto& [text, error] : invalid) {
        const VcsOverrideResult result = parse_vcs_override_toml(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text;
        EXPECT_TRUE(std::get<std::string>(result).starts_with(error)) << text << "\n" << std::get<std::string>(result);
    }
}

TEST(VcsOverrideFiles, ReadByExtension) {
    const TempDir dir;
    struct Case {
        std::string name;
        std::string_view bytes;
        std::optional<std::string> error;  // none: read
    };
    // The extension follows the rules of std::filesystem and is compared without case. A name
    // whose only dot comes first, as ".json", counts as having no extension, while "..json" has
    // one. For "c.json.bak" the last extension decides.
    const Case cases[] = {
        {"a.JSON", "{}", std::nullopt},
        {"b.Toml", "", std::nullopt},
        {"c.json.bak", "{}", "Unsupported VCS config format"},
        {"json", "{}", "Unsupported VCS config format"},
        {".json", "{}", "Unsupported VCS config format"},
        {"..json", "{}", std::nullopt},
        {"d.json", "[1]", "invalid type: integer `1`, expected a boolean at line 1 column 2"},
    };
    for (const Case& c : cases) {
        // An accepted extension is not enough: the content is parsed as well, and a parser error
        // comes back without the path, which the caller adds to its warning.
        const VcsOverrideResult result = read_vcs_override_config(dir.write(c.name, c.bytes));
        if (!c.error) {
            EXPECT_TRUE(std::holds_alternative<VcsOverrideConfig>(result)) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
            EXPECT_EQ(std::get<std::string>(result), *c.error) << c.name;
        }
    }
    // The file is read before its extension is looked at.
    const fs::path missing = dir.path() / "missing.yaml";
    EXPECT_EQ(std::get<std::string>(read_vcs_override_config(missing)),
              "E_VCS_OVERRIDE_READ:" + missing.string() + ":No such file or directory (os error 2)");
}

// Deep, huge or repetitive files give an error or a record, never a crash or a hang.
TEST(VcsOverrideFiles, HostileFiles) {
    // Two shapes of nesting: the first is closed and sits under an unknown key, where it must be
    // skipped, and the second is left open under a known key, where a list of words is expected
    // and the parse has to fail.
    const auto deep_json = [](std::size_t depth) {
        return std::pair("{\"x\": " + std::string(depth, '[') + std::string(depth, ']') + "}",
                         "{\"signatures\": {\"git\": " + std::string(depth, '['));
    };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, deep_json, [](const auto& texts) {
        EXPECT_EQ(parse_vcs_override_json(texts.first), VcsOverrideConfig{});  // an unknown key is skipped whole
        EXPECT_THROW(parse_vcs_override_json(texts.second), JsonError);
    }));

    // Builds a key of dots + 1 segments, so its length is 2 * dots + 1 characters.
    const auto dotted = [](std::size_t dots) {
        std::string key = "a";
        for (std::size_t i = 0; i < dots; ++i) key += ".a";
        return key;
    };
    // Keys of megabytes: the parser stops at a fixed depth, so the work is reading the text, at
    // both sizes beyond the processor's own caches.
    EXPECT_TRUE(testing_support::grows_linearly(1000000, dotted, [](const std::string& key) {
        const VcsOverrideResult keys = parse_vcs_override_toml(key + " = 1\n");
        ASSERT_TRUE(std::holds_alternative<std::string>(keys));
        // Segments stand in odd columns and dots in even ones, so column 2002 is the dot after
        // segment 1001. The position is the same at both sizes, which shows that the parser gave
        // up at a fixed depth and did not work through the whole key.
        EXPECT_TRUE(std::get<std::string>(keys).starts_with("TOML parse error at line 1, column 2002\n"));
        // The same key as a table header takes another path through the grammar and has to be
        // refused too.
        EXPECT_TRUE(std::get<std::string>(parse_vcs_override_toml("[" + key + "]\n")).starts_with("TOML parse error"));
    }));
    // Neither text is ever closed, so both must end in an error whatever the depth; arrays and
    // inline tables are tried separately.
    const auto opened = [](std::size_t depth) { return std::pair("x = " + std::string(depth, '['), "x = " + std::string(depth, '{')); };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, opened, [](const auto& texts) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parse_vcs_override_toml(texts.first)));
        EXPECT_TRUE(std::holds_alternative<std::string>(parse_vcs_override_toml(texts.second)));
    }));

    // Each word is followed by a comma, the last one included. TOML allows a trailing comma in an
    // array, so the text is valid.
    const auto big = [](int words) {
        std::string text = "[command_whitelists]\ngit = [";
        for (int i = 0; i < words; ++i) text += "\"word" + std::to_string(i) + "\", ";
        return text + "]\n";
    };
    // The full size is read once outside the timing to check that no word is lost; the timed runs
    // below check only that the text was accepted.
    const VcsOverrideResult read = parse_vcs_override_toml(big(200000));
    ASSERT_TRUE(std::holds_alternative<VcsOverrideConfig>(read));
    EXPECT_EQ(std::get<VcsOverrideConfig>(read).command_whitelists.at(0).second.size(), 200000u);
    EXPECT_TRUE(testing_support::grows_linearly(200000 / 4, big, [](const std::string& text) {
        EXPECT_TRUE(std::holds_alternative<VcsOverrideConfig>(parse_vcs_override_toml(text)));
    }));
}

// ---- can_handle -------------------------------------------------------------------------------

std::pair<bool, float> claim(const VcsPlugin& plugin, std::string_view text) {
    // The pair is the match and its confidence, in this order.
    return plugin.can_handle(make_slice(text));
}

TEST(VcsPluginClaim, Confidences) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    struct Case {
        std::string_view text;
        bool match;
        float confidence;
    };
    // Several rows add up a score. A named tool starts at 0.45, "status" or "changes not staged"
    // adds 0.20, "changeset" adds 0.10, and sub-command words add 0.04 each up to 0.20. The hg
    // status row takes all of them: 0.45 + 0.20 + 0.10 + 0.20 = 0.95. The 0.99 answers are fixed
    // values for recognised output and not such sums.
    const Case cases[] = {
        {"git status\nOn branch main\n", true, 0.99f},
        {"git status -s\n M src/a.c\n", true, 0.99f},
        {"svn log -l 3\nPath: x\nURL: y\n", true, 0.99f},
        {"svn info\n", true, 0.99f},
        {"git log\ncommit 1234567abc\nAuthor: a\n", true, 0.95f},
        {"hg log -l 1\nchangeset:   3:abc\n", true, 0.45f + 0.10f + 0.04f},
        // Eight sub-command words add 0.20, not 0.32.
        {"p4 x\n opened changes describe diff submit sync edit add \n", true, 0.45f + 0.20f},
        // A text with "diff --git" scores 0.55 at most.
        {"p4 describe 5\nstatus revision\ndiff --git a/x b/x\n", true, 0.55f},
        {"hg status\nchangeset: x\n log diff add remove commit pull \n", true, 0.95f},
        {"git frobnicate\nstatusbar\n", true, 0.65f},
        // Each phrase of the score alone, and phrases that share their first letters.
        {"hg x\nchanges not staged\n", true, 0.65f},
        {"hg x\nchangeset\n", true, 0.55f},
        {"hg x\nchangesetstatus\n", true, 0.65f + 0.10f},
        {"hg x\na revision of diff --git\n", true, 0.55f},
        // Five sub-command words fall a rounding short of the cap, six reach it.
        {"p4 x\n opened changes describe diff submit \n", true, 0.45f + 5.0f * 0.04f},
        {"p4 x\n opened changes describe diff submit sync \n", true, 0.45f + 0.20f},
        // A hosting transcript, through the shipped aliases and the hosting detectors.
        {"gh pr list\nShowing 3 of 3 open pull requests in octo/hello\n", true, 0.95f},
        {"gcc -c a.c\nerror: x\n", false, 0.0f},
        {"On branch main\nChanges not staged for commit:\n", false, 0.0f},
        // Behind a shell prompt the command line still names the tool.
        {"$ git status\nOn branch main\n", true, 0.99f},
        {"dev@build:~/shop$ git log\ncommit 1234567abc\nAuthor: a\n", true, 0.95f},
        {"$ make all\nOn branch main\n", false, 0.0f},
        {"", false, 0.0f},
    };
    for (const Case& c : cases) {
        const auto [match, confidence] = claim(plugin, c.text);
        EXPECT_EQ(match, c.match) << c.text;
        if (match) {
            // Compared exactly and not within a tolerance. The expected values are therefore
            // written as the sums that form them, since a rounded literal can differ in its last
            // bit.
            EXPECT_EQ(confidence, c.confidence) << c.text;
        }
    }
    EXPECT_FLOAT_EQ(claim(plugin, "hg log -l 1\nchangeset:   3:abc\n").second, 0.59f);

    // An emptied whitelist adds nothing.
    VcsPlugin no_words = build(std::nullopt).plugin;
    VcsOverrideConfig replace;
    replace.replace_command_whitelists = true;
    no_words.apply_override(replace, [](std::string_view) {});
    // The same text scores 0.59 with the default words. Without a whitelist its sub-command word
    // no longer counts, so the 0.04 is missing while the 0.10 for "changeset" stays.
    EXPECT_EQ(claim(no_words, "hg log -l 1\nchangeset:   3:abc\n").second, 0.45f + 0.10f);
}

TEST(VcsPluginClaim, HostingTranscriptsAndTheHostsContext) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    // Starts as a copy of the real operations and swaps one function, so the other detectors
    // behave as usual while the test decides what counts as a gh block.
    VcsToolOperations fake = vcs_tool_operations();
    fake.is_gh_log_block = [](std::string_view text) { return text.starts_with("gh "); };
    {
        const ScopedVcsToolOperations use(fake);
        // The block test alone is enough for 0.95, but only once the alias has turned gh into a
        // tool, which the empty route table below takes away.
        EXPECT_EQ(claim(plugin, "gh pr list\n#1  fix  open\n"), std::pair(true, 0.95f));
        const ScopedRouteTable none;  // without the alias gh names no tool
        EXPECT_FALSE(claim(plugin, "gh pr list\n#1  fix  open\n").first);
    }
    {
        // A known kind together with the compaction flag overrides the text: even an empty slice
        // is claimed, at 1.0, above any confidence the text itself could earn here.
        const ScopedVcsModeHint hint(VcsHintKind::Log, true);
        EXPECT_EQ(claim(plugin, ""), std::pair(true, 1.0f));
    }
    // Kind 0, the unknown kind 7, and a known kind without the compaction flag do not force a
    // claim. The text decides as if no hint were set, so an empty one is refused and a git status
    // still gives 0.99.
    for (const auto& [kind, ai] : {std::pair<std::uint8_t, bool>{0, true}, {7, true}, {3, false}}) {
        const ScopedVcsModeHint hint(kind, ai);
        EXPECT_FALSE(claim(plugin, "").first) << int{kind};
        EXPECT_EQ(claim(plugin, "git status\nOn branch main\n"), std::pair(true, 0.99f));
    }
}

// Slices of other logs cost no allocation: the first line alone turns them away.
TEST(VcsPluginClaim, OtherLogsAllocateNothing) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    // Three ways for a first line to be foreign: an ordinary log line, leading blank lines before
    // a make message, and a compiler error that begins with a path.
    const std::string texts[] = {
        "ERROR 2024-01-15 something failed\nat x.y(Z.java:3)\n",
        "\n\n   make[2]: Entering directory /x\n",
        "/home/u/src/a.c:3:1: error: expected semicolon\n",
    };
    for (const std::string& text : texts) {
        // The slice is made before the counter is read, so its own allocations stay out of the
        // comparison.
        const Slice slice = make_slice(text);
        EXPECT_FALSE(plugin.can_handle(slice).first);  // warms up the process-wide tables
        // Read only after one full call, because the tables shared by the process are built on
        // first use and would otherwise be counted.
        const std::size_t before = allocation_count();
        EXPECT_FALSE(plugin.can_handle(slice).first);
        EXPECT_EQ(allocation_count(), before) << text;
    }
}

// ---- compress ---------------------------------------------------------------------------------

struct Compressed {
    // The text is an owned string, so the result stays usable after the context that run creates
    // for the call is gone.
    std::string text;
    Metadata metadata;
};

// Compresses one slice and checks what holds for all inputs here: a single text token, the name
// "vcs" and metadata that is present even when empty. A manager passed in outlives the call, so a
// test that reuses it sees the numbering of path references go on, from $P1 in one call to $P2 in
// a later one.
Compressed run(const VcsPlugin& plugin, std::string_view text, DictionaryManager* manager = nullptr) {
    TestContext context(manager);
    const PluginOutput output = plugin.compress_in_arena(make_slice(text), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens.at(0).kind, Token::Kind::Text);
    EXPECT_EQ(output.plugin_name, "vcs");
    EXPECT_TRUE(output.metadata.has_value());
    return {output.tokens.at(0).text, output.metadata.value_or(Metadata{})};
}

TEST(VcsPluginCompress, LosslessKindsAndThePerLinePass) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    // The mode entry tells the two outcomes apart: a lossless copy carries it, and the per-line
    // pass names just the tool.
    const Metadata lossless_git = {{"tool", "git"}, {"mode", "lossless"}};
    struct Case {
        std::string_view text;
        std::string_view result;
        Metadata metadata;
    };
    // The frobnicate row goes through each step of the pass. Five leading blanks become two, two
    // tabs become one blank, three empty lines shrink to one, the missing final line feed is added
    // and the tool's header goes on top. The CRLF row ends up with plain line feeds, whereas
    // lossless rows keep theirs. Text without a tool is still tidied but gets neither header nor
    // metadata.
    const Case cases[] = {
        {"", "", {}},
        {"git status\nOn branch main\n\n\n\nnothing to commit\n", "git status\nOn branch main\n\n\n\nnothing to commit\n",
         lossless_git},
        // A final lone carriage return stays on the copy.
        {"git status\nOn branch main\r", "git status\nOn branch main\r", lossless_git},
        {"git status\r\nOn branch main\r\n", "git status\r\nOn branch main\r\n", lossless_git},
        {"git diff\ndiff --git a/x b/x\n+        y", "git diff\ndiff --git a/x b/x\n+        y", lossless_git},
        {"cvs history -c\nM 2024-01-01 00:00 +0000 bob 1.2 a.c", "cvs history -c\nM 2024-01-01 00:00 +0000 bob 1.2 a.c",
         {{"tool", "cvs"}, {"mode", "lossless"}}},
        // A command pasted behind its prompt is of the kind its sub-command says, as without it.
        {"$ git blame a.py\n3f9c2a1 (Ana 2024-03-01 1) def f():\n+          echo \"x\"\n",
         "$ git blame a.py\n3f9c2a1 (Ana 2024-03-01 1) def f():\n+          echo \"x\"\n", lossless_git},
        // Output of no kind: the per-line pass, headed by the tool.
        {"git frobnicate\n     deep\n\t\ttabbed\n\n\n\nend", "$VCS git\ngit frobnicate\n  deep\n tabbed\n\nend\n",
         {{"tool", "git"}}},
        {"git frobnicate\r\n\r\n\r\n", "$VCS git\ngit frobnicate\n\n", {{"tool", "git"}}},
        {"hello world\n\n\n", "hello world\n\n", {}},
        {"svn frobnicate\n", "$VCS svn\nsvn frobnicate\n", {{"tool", "svn"}}},
    };
    for (const Case& c : cases) {
        const Compressed out = run(plugin, c.text);
        EXPECT_EQ(out.text, c.result) << c.text;
        EXPECT_EQ(out.metadata, c.metadata) << c.text;
    }
}

TEST(VcsPluginCompress, OptionsOfThePerLinePass) {
    VcsPlugin plugin = build(std::nullopt).plugin;
    VcsOverrideConfig none;
    // A limit of 0 removes blank lines altogether, and the line holding a single blank counts as
    // one, so "a" and "b" end up next to each other.
    none.max_blank_lines = 0;
    plugin.apply_override(none, [](std::string_view) {});
    EXPECT_EQ(run(plugin, "git frobnicate\na\n\n \nb").text, "$VCS git\ngit frobnicate\na\nb\n");

    // Applied on top of the record before it, so max_blank_lines is still 0 here. With collapsing
    // off that limit has no effect and both blank lines at the end survive.
    VcsOverrideConfig off;
    off.collapse_blank_lines = false;
    off.compact_leading_ws = false;
    off.dictionaryize_paths = false;
    plugin.apply_override(off, [](std::string_view) {});
    // Shared by the calls below. The run with paths switched off registers nothing, which is why
    // the first reference written afterwards is $P1.
    DictionaryManager manager;
    EXPECT_EQ(run(plugin, "git frobnicate\n     a/b/c/d/e/f/g/h.c\n\n\n", &manager).text,
              "$VCS git\ngit frobnicate\n     a/b/c/d/e/f/g/h.c\n\n\n");

    // With the defaults, paths become references and a Python diff keeps its indentation.
    const VcsPlugin defaults = build(std::nullopt).plugin;
    const Compressed out = run(defaults, "git frobnicate\nsee src/module/inner/file.c\n", &manager);
    // The reference stands for the directory src/module/inner, and the file name stays readable
    // behind it.
    EXPECT_EQ(out.text, "$VCS git\ngit frobnicate\nsee $P1/file.c\n");
    // The "+++" header sets the language for the lines after it. Indentation carries meaning in
    // Python, so the eight blanks under app.py stay, and the next header switches back to
    // compacting, which leaves two under app.c.
    EXPECT_EQ(run(defaults, "git frobnicate\n+++ app.py\n+        x\n+++ app.c\n+        x\n").text,
              "$VCS git\ngit frobnicate\n+++ app.py\n+        x\n+++ app.c\n+  x\n");
    // An indented line whose content holds a "/" reads as a short status line: its whole
    // content is the path, and restoring gives it back.
    EXPECT_EQ(run(defaults, "git frobnicate\n     see src/module/inner/file.c\n", &manager).text,
              "$VCS git\ngit frobnicate\n  $P2/file.c\n");
}

TEST(VcsPluginCompress, HintKindsThroughTheHook) {
    // The text is output of no known kind, so any difference between the rows comes from the hint
    // alone.
    const VcsPlugin plugin = build(std::nullopt).plugin;
    const std::string text = "git frobnicate\nhello\n";
    const std::string generic = "$VCS git\ngit frobnicate\nhello\n";
    struct Case {
        std::uint8_t kind;
        bool ai;
        std::string_view result;
        std::optional<std::string_view> mode;
    };
    // In the compaction mode each kind's compactor leaves this text as it is; the mode names
    // the kind the hint chose.
    const Case cases[] = {
        {0, false, generic, std::nullopt},    {1, false, text, "lossless"},         {2, false, text, "lossless"},
        {3, false, text, "lossless"},         {4, false, text, "lossless"},         {7, false, generic, std::nullopt},
        {0, true, text, "ai-compact-generic"}, {1, true, text, "ai-compact"},       {2, true, text, "ai-compact-log"},
        {3, true, text, "ai-compact-diff"},   {4, true, text, "ai-compact-other"}, {7, true, text, "ai-compact-generic"},
    };
    for (const Case& c : cases) {
        // The hint lasts for one turn of the loop, so no row sees the kind of the one before.
        // Without the compaction flag, kinds 1 to 4 force the lossless copy, while 0 and 7 fall
        // back to the per-line pass. With the flag, 0 and 7 share the generic mode.
        const ScopedVcsModeHint hint(c.kind, c.ai);
        const Compressed out = run(plugin, text);
        EXPECT_EQ(out.text, c.result) << int{c.kind} << c.ai;
        const auto mode = out.metadata.find("mode");
        // The optional views a string owned by the metadata in out, which lives until the end of
        // the turn. A missing entry becomes std::nullopt, so a row can ask for the absence of a
        // mode.
        EXPECT_EQ(mode == out.metadata.end() ? std::nullopt : std::optional<std::string_view>(mode->second), c.mode)
            << int{c.kind} << c.ai;
    }
    // Without a tool the hint changes nothing.
    const ScopedVcsModeHint hint(VcsHintKind::Status, false);
    // The hint asks for a lossless copy of a status, but no tool is found in this text, so there
    // is no mode and no header.
    EXPECT_EQ(run(plugin, "hello\n").text, "hello\n");
    EXPECT_TRUE(run(plugin, "hello\n").metadata.empty());
}

// Real git transcripts: the tool, the confidence and the kind of each, and the copy or the
// per-line pass that compress makes of it.
TEST(VcsPluginFixtures, GitTranscripts) {
    using K = VcsOutputKind;
    const VcsPlugin plugin = build(std::nullopt).plugin;
    struct Case {
        std::string_view name;
        float confidence;
        K kind;
    };
    // The 0.45-based values spell out how many sub-command words a transcript holds: one for
    // diff_patch, three for push_rejected, none for commit. The commit transcript is also the one
    // row without a kind, so it alone goes through the per-line pass.
    const Case cases[] = {
        {"status_long", 0.99f, K::Status},
        {"status_short", 0.99f, K::Status},
        {"status_short_branch", 0.99f, K::Status},
        {"status_conflict", 0.99f, K::Status},
        {"stash_pop", 0.99f, K::Status},
        {"diff_patch", 0.45f + 0.04f, K::Diff},
        {"log_full", 0.95f, K::Log},
        {"merge_conflict", 0.45f + 0.04f, K::Log},
        {"push", 0.45f + 0.04f, K::Log},
        {"push_rejected", 0.45f + 3.0f * 0.04f, K::Log},
        {"commit", 0.45f, K::Fallback},
    };
    for (const Case& c : cases) {
        const std::string text = testing_support::read_fixture("vcs/git/" + std::string(c.name) + ".txt");
        // One probe of the text serves both the tool detection and the choice of the kind; claim
        // and run start from the raw text instead.
        const VcsProbeText probe(text);
        EXPECT_EQ(detect_vcs_tool(plugin, probe), VcsTool::Git) << c.name;
        EXPECT_EQ(claim(plugin, text), std::pair(true, c.confidence)) << c.name;
        EXPECT_EQ(select_vcs_output_kind(probe, VcsTool::Git, VcsHintKind::None), c.kind) << c.name;
        const Compressed out = run(plugin, text);
        if (c.kind == K::Fallback) {
            // The pass may rewrite the body, so only the header and the first line of the
            // transcript, with its line feed, are compared.
            EXPECT_TRUE(out.text.starts_with("$VCS git\n" + text.substr(0, text.find('\n') + 1))) << c.name;
            EXPECT_EQ(out.metadata, (Metadata{{"tool", "git"}})) << c.name;
        } else {
            EXPECT_EQ(out.text, text) << c.name;
            EXPECT_EQ(out.metadata, (Metadata{{"tool", "git"}, {"mode", "lossless"}})) << c.name;
        }
    }
}

// ---- Inside the pipeline --------------------------------------------------------------------

std::string joined_tokens(const CompressionOutput& output) {
    std::string text;
    for (const Token& token : output.tokens) text += token.text;
    return text;
}

std::string restore(const CompressionOutput& output) {
    // The pipeline is built from the dictionary of this very output, so references are resolved
    // from what compression stored and from nothing the test kept aside.
    RehydrationPipeline restoring(output.dictionary, default_plugins(), true, std::numeric_limits<std::size_t>::max());
    return restoring.run(output);
}

// Inputs below the parallel threshold run on the calling thread, so the host's context set
// around the pipeline reaches the router.
TEST(VcsPluginPipeline, TheHostsContextReachesTheRouter) {
    const std::string text = "git frobnicate --all\nremote: hello there\nfirst line of output\n";
    {
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        const CompressionOutput plain = pipeline.compress(text);
        EXPECT_TRUE(joined_tokens(plain).starts_with("$VCS git\n")) << joined_tokens(plain);
        // The header is part of the compressed text and restoring does not remove it, so a round
        // trip through the per-line pass gives the input with one line more.
        EXPECT_EQ(restore(plain), "$VCS git\n" + text);
    }
    {
        // The hint has to stay alive until compress has returned, which is why it shares this
        // block with the pipeline. It turns the same input into a lossless copy, so the header is
        // missing both before and after restoring.
        const ScopedVcsModeHint hint(VcsHintKind::Other, false);
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        const CompressionOutput hinted = pipeline.compress(text);
        EXPECT_EQ(joined_tokens(hinted), text);
        EXPECT_EQ(restore(hinted), text);
    }
}

// The per-line pass writes path references that restoring expands.
TEST(VcsPluginPipeline, PathReferencesOfThePerLinePassRestore) {
    // The second line is filled with words that raise the router's confidence above its base of
    // 0.45. Its double blank and its trailing blank also have to survive, as the pass touches only
    // leading whitespace, blank lines and paths.
    const std::string text =
        "git frobnicate\nstatus revision  diff log show branch checkout \nsee src/module/inner/file.c\n";
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(text);
    // Checked before restoring, because a text that was passed on without any reference would
    // restore just as well.
    EXPECT_TRUE(contains(joined_tokens(output), "see $P")) << joined_tokens(output);
    EXPECT_EQ(restore(output), "$VCS git\n" + text);
}

// A git status transcript comes back byte for byte, its repeated path included.
TEST(VcsPluginPipeline, StatusTranscriptIsKept) {
    const std::string text =
        "git status\nOn branch main\nChanges not staged for commit:\n"
        "  (use \"git add <file>...\" to update what will be committed)\n"
        "\tmodified:   src/module/inner/file.c\n\tmodified:   src/module/inner/other.c\n\n"
        "no changes added to commit (use \"git add\" and/or \"git commit -a\")\n";
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(text);
    EXPECT_EQ(joined_tokens(output), text);
    EXPECT_EQ(restore(output), text);
}

// The same transcript pasted behind a prompt reaches the router, which keeps it, prompt and all.
TEST(VcsPluginPipeline, PromptedTranscriptKeepsItsPrompt) {
    for (const std::string prompt : {"$ ", "dev@build:~/shop$ "}) {
        const std::string text = prompt +
                                 "git status\nOn branch main\nChanges not staged for commit:\n"
                                 "\tmodified:   src/module/inner/file.c\n\tmodified:   src/module/inner/other.c\n";
        // Asks first which plugin wins the text. The equalities below would also hold if the
        // router were never chosen and another plugin kept the text.
        const PluginDispatcher dispatcher(default_plugins(), true);
        EXPECT_EQ(testing_support::dispatched_plugin_name(dispatcher, text), "vcs") << text;
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        const CompressionOutput output = pipeline.compress(text);
        EXPECT_EQ(joined_tokens(output), text);
        EXPECT_EQ(restore(output), text);
    }
}

// Short transcripts of the tool modules, dispatched whole. The router keeps what a module's
// block test takes and heads the rest with its tool; but smart_path bids 0.9 on a text whose
// lines mostly hold paths, above each score of the router (0.45 to 0.95), so such a text goes to
// smart_path unless the router answers one of its fixed 0.99 or 0.95.
TEST(VcsPluginDispatch, ToolModuleTranscripts) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    const PluginDispatcher dispatcher(default_plugins(), true);
    struct Case {
        std::string_view text;
        std::string_view tool;
        bool kept;
        std::string_view dispatched_to;
    };
    // The tool is the one named in the header or metadata, so gh appears as git through its alias.
    // Kept tells a lossless copy from a headed one and is independent of the last column: p4
    // opened is kept by the router, yet the dispatcher gives it to smart_path. For bzr root no
    // plugin is chosen at all.
    const Case cases[] = {
        {"svn status\nM       README.md\n?       scratch.txt\n", "svn", true, "vcs"},
        {"svn status\nM       src/a.c\n?       notes.txt\n", "svn", true, "vcs"},
        {"svn log -l 1\n------------------------------------------------------------------------\n"
         "r7 | bob | 2024-01-20 13:00:00 +0000 (Sat, 20 Jan 2024) | 1 line\n\nRaise line 20\n"
         "------------------------------------------------------------------------\n",
         "svn", true, "vcs"},
        {"svn mkdir -m x file:///srv/repo/d\n\nCommitted revision 2.\n", "svn", false, "smart_path"},
        {"gh pr list\nShowing 3 of 3 open pull requests in octo/hello\n\n#12 octo/hello [OPEN] Fix typo\n", "git",
         false, "vcs"},
        {"hg status\nM a.c\n? notes.txt\n", "hg", true, "vcs"},
        {"hg status\nM src/a.c\n? notes.txt\n", "hg", true, "vcs"},
        {"hg root\n/home/u/repo\n", "hg", false, "smart_path"},
        {"p4 opened\n//depot/main/a.c#3 - edit default change (text)\n", "p4", true, "smart_path"},
        {"p4 clients\nClient ws1 2024/01/02 root /ws 'Created by u. '\n", "p4", false, "smart_path"},
        {"cvs status a.c\nFile: a.c  Status: Up-to-date\n", "cvs", true, "vcs"},
        {"cvs version\nClient: Concurrent Versions System (CVS) 1.12.13 (client server)\n", "cvs", false, "vcs"},
        {"bzr status\nmodified:\n  a.c\n", "bzr", true, "vcs"},
        {"bzr root\nproject\n", "bzr", false, "(none)"},
        {"fossil changes\nEDITED a.c\n", "fossil", true, "vcs"},
        {"fossil info\nproject-name: demo\nrepository:   demo.fossil\n", "fossil", false, "vcs"},
        {"darcs whatsnew -s\nM ./a.c -1 +2\n", "darcs", true, "smart_path"},
        {"darcs show repo\n          Type: darcs\n        Format: darcs-2\n", "darcs", false, "vcs"},
    };
    for (const Case& c : cases) {
        const std::string text(c.text);
        const std::string tool(c.tool);
        // The router is called directly, so its result is checked even in rows where the
        // dispatcher picks another plugin or none.
        const Compressed out = run(plugin, text);
        if (c.kept) {
            EXPECT_EQ(out.text, text);
            EXPECT_EQ(out.metadata, (Metadata{{"tool", tool}, {"mode", "lossless"}})) << text;
        } else {
            // No manager is passed to run here, and the bodies come through word for word beneath
            // the single header line.
            EXPECT_EQ(out.text, "$VCS " + tool + "\n" + text);
            EXPECT_EQ(out.metadata, (Metadata{{"tool", tool}})) << text;
        }
        EXPECT_EQ(testing_support::dispatched_plugin_name(dispatcher, text), c.dispatched_to) << text;
    }
}

// One plugin shared by eight threads, which also build the patterns and tables on first use.
TEST(VcsPluginConcurrency, OnePluginOnEightThreads) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    // The texts take different routes: a lossless status, a log without any command line that is
    // claimed from its changeset lines, a per-line pass with a path reference, and a short svn
    // block.
    const std::string texts[] = {
        "git status\nOn branch main\n\tmodified:   src/module/inner/a.c\n",
        "It's\nchangeset: 3:abc\nsummary: x\n",
        "git frobnicate\n     see src/module/inner/b.c\n\n\n",
        "svn info\nPath: x\n",
    };
    DictionaryManager manager;
    // Sized before the threads start, and each thread writes only its own element, so the vector
    // needs no lock.
    std::vector<std::string> outputs(8);
    testing_support::run_on_threads(8, [&](int t) {
        const std::string& text = texts[t % 4];
        for (int round = 0; round < 50; ++round) {
            EXPECT_TRUE(claim(plugin, text).first);
            outputs[t] = run(plugin, text, &manager).text;
        }
    });
    // Threads t and t + 4 work on the same text, so their last results must agree. They share the
    // manager too, which means that a path registered by one has to come back under the same
    // reference in the other.
    for (int t = 4; t < 8; ++t) EXPECT_EQ(outputs[t], outputs[t - 4]);
}

// ---- Size ---------------------------------------------------------------------------------

// 10^5 lines: detection from the probes, the per-line pass and the path legend stay linear.
TEST(VcsPluginScale, HundredThousandLines) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    struct Texts {
        // Neither this line nor the entries below name a command, so the tool has to be found from
        // the status letters. The report does name one, followed by an unknown sub-command, to
        // reach the per-line pass.
        std::string listing = "It's a listing\n";
        std::string report = "git frobnicate\n";
        std::string references;
    };
    const auto texts = [](int lines) {
        Texts t;
        for (int i = 0; i < lines; ++i) {
            // The directories repeat after 50 files while each file name is new, so the dictionary
            // stays small as the number of lines grows.
            t.listing += "M  src/module" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".c\n";
            t.report += "file src/module" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".c changed\n\n\n";
            // The references run from $P1 to $P1000 and start over, matching the thousand paths
            // registered below.
            t.references += "x $P" + std::to_string(i % 1000 + 1) + "/a.c //depot/d" + std::to_string(i % 7) + "/f\n";
        }
        return t;
    };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, texts, [&](const Texts& t) {
        // A fresh manager for each run, as leftovers from a smaller size would shift the numbers
        // expected below.
        DictionaryManager manager;
        // The running number at the end makes all thousand paths different, so they take $P1 to
        // $P1000, and the next new directory gets $P1001.
        for (int i = 1; i <= 1000; ++i) manager.register_path("//depot/d" + std::to_string(i % 7) + "/sub" + std::to_string(i));
        EXPECT_EQ(claim(plugin, t.listing), std::pair(true, 0.99f));
        const Compressed out = run(plugin, t.report, &manager);
        // The first new directory is src/module0, hence $P1001, and the two blank lines after each
        // entry have become one.
        EXPECT_TRUE(out.text.starts_with("$VCS git\ngit frobnicate\nfile $P1001/file0.c changed\n\nfile")) << out.text.substr(0, 80);
        const std::string legend = dictionaryize_vcs_paths(t.references, &manager);
        // Runs on the same manager, so the references in the text resolve and the legend can open
        // with the path of $P1.
        EXPECT_TRUE(legend.starts_with("[paths] $P1=")) << legend.substr(0, 80);
    }));
}

// Lines that begin like status entries but read as prose, each different, 10^5 of them or many on
// one line of 10 MB behind a first line that leaves a quote open: no listing, in linear time.
TEST(VcsPluginScale, StatusLikeProseIsNoListing) {
    const VcsPlugin plugin = build(std::nullopt).plugin;
    const auto lines = [](int count) {
        std::string text = "It's a module\n";
        for (int i = 0; i < count; ++i) {
            // The single argument is used four times, so each turn writes four lines whose
            // openings, a status letter or a word like "added", look like entries while the rest
            // does not fit one. The number makes the lines differ from turn to turn.
            text += fmt::format("A message {0} may hold fields\nM{0} is the month\nadded: {0}\nDELETED = {0}\n", i);
        }
        return text;
    };
    const auto one_line = [](std::size_t bytes) {
        std::string text = "It's a module\nA ";
        // Stops once the size is reached, so the text overshoots by less than one name. No line
        // feed is added, which leaves all the names on one line behind a status letter.
        for (int i = 0; text.size() < bytes; ++i) text += fmt::format("file{}.c ", i);
        return text;
    };
    // No result at all is expected: one line taken for a status entry must not be enough to name a
    // tool.
    const auto no_tool = [&](const std::string& text) { EXPECT_EQ(detect_vcs_tool(plugin, text), std::nullopt); };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, lines, no_tool));
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, one_line, no_tool));
}

}  // namespace
}  // namespace brevora
