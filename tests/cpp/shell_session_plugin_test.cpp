/*
 * Checks shell transcript handling from single prompts up to a chain of plugins. Tables feed
 * literal transcripts in and compare complete results, so an expected string pins spacing, line
 * feeds and counters as well as words. The parser tests look at the blocks from
 * parse_shell_session, and the plugin tests check that the same cuts arrive as output tokens. A
 * dispatcher test then lets small tool plugins rewrite single blocks. Prompt recognition comes
 * last, with posix_prompt_end held against a regular expression on fixed offsets and on random
 * lines. The tests share no state and can run in any order.
 */
#include "plugins/shell_session_plugin/shell_session_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/utf8.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/shell_session_plugin/parser/env_assignment_masking.hpp"
#include "plugins/shell_session_plugin/parser/posix_prompt.hpp"
#include "plugins/shell_session_plugin/parser/shell_command_kind.hpp"
#include "plugins/shell_session_plugin/parser/shell_session_parser.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::TestContext;
using testing_support::expect_claims;
using testing_support::expect_scores;
using testing_support::make_slice;

// No separator is added, so each block has to bring its own line feed. The result hides where one
// block ends and the next begins; tests that care about the cuts compare the vector or its size
// instead.
std::string joined(const std::vector<std::string>& blocks) {
    std::string text;
    for (const std::string& block : blocks) text += block;
    return text;
}

// A loose mark is enough for a claim, even without a user and host: "a > b" counts. A "$" that
// leads straight into a name, as in "$HOME", does not.
TEST(ShellSessionPlugin, ClaimsPromptMarksWithLowConfidence) {
    const ShellSessionPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"dev@box:~$ ls", true}, {"# comment", true}, {"a > b", true}, {"PS C:\\x> dir", true},
        {"~$", true},            {"C:\\Users", true}, {"plain text", false}, {"$HOME", false},
    };
    expect_claims(plugin, cases, 0.4f);
}

// The full score needs three things together: a prompt of a known form, a command that lists the
// environment, and a value that would be masked. Each 0.4 row takes away one of them. The length
// of the value does not matter here: "xyz" has three bytes and still gives 1.0.
TEST(ShellSessionPlugin, ClaimsTranscriptsWithSecretLookingEnvValuesFirst) {
    const ShellSessionPlugin plugin;
    expect_scores(plugin, {
        {"dev@box:~$ env\nPATH=/usr/bin:/bin\nDB_PASS=fake-pw\n", true, 1.0f},
        {"dev@box:~$ export\nAPI_AUTH=xyz\n", true, 1.0f},
        {"dev@box:~$ env\nPATH=/usr/bin:/bin\nDB_PASS=\n", true, 0.4f},  // nothing to mask
        {"dev@box:~$ cat .env\nDB_PASS=fake-pw\n", true, 0.4f},        // not an env listing
        {"$ env\nDB_PASS=fake-pw\n", true, 0.4f},                      // no prompt of a known form
    });
}

// Outer blanks, letter case and leading NAME=value assignments do not affect the kind, so "FOO=1
// BAR=2 ls -l" is judged by "ls". The word must match whole: "lsof" and "/bin/ls" are not
// listings. An assignment with nothing after it leaves no command and gives Other, as does empty
// text.
TEST(ShellSessionPlugin, ClassifiesCommandsByTheirFirstWord) {
    struct Case {
        std::string command;
        ShellCommandKind kind;
    };
    const std::vector<Case> cases = {
        {"  ls -l ", ShellCommandKind::Listing},      {"LS", ShellCommandKind::Listing},
        {"FOO=1 BAR=2 ls -l", ShellCommandKind::Listing}, {"--opt=x ls", ShellCommandKind::Other},
        {"FOO=1", ShellCommandKind::Other},           {"lsof -i", ShellCommandKind::Other},
        {"/bin/ls", ShellCommandKind::Other},         {"Get-Process", ShellCommandKind::ProcessList},
        {"export A=1", ShellCommandKind::Env},        {"set", ShellCommandKind::Env},
        {"wget x", ShellCommandKind::Download},       {"unzip a.zip", ShellCommandKind::Archive},
        {"du -sh .", ShellCommandKind::DiskUsage},    {"robocopy a b", ShellCommandKind::Robocopy},
        {"ls\tDIR", ShellCommandKind::Listing},       {"", ShellCommandKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_shell_command(c.command), c.kind) << c.command;
}

TEST(ShellSessionPlugin, CutsOneBlockPerCommand) {
    struct Case {
        std::string input;
        std::vector<std::string> blocks;
    };
    // Text before the first prompt forms a block of its own, and a "+" trace line starts a block
    // just as a prompt does. A run of empty prompts folds into one counted line at the end of the
    // block before it, while a lone empty prompt stays as it is. In the last case "note a@b" has a
    // blank before the "@" and "@box" has no user name, so both lines remain output of the block
    // above.
    const std::vector<Case> cases = {
        // No prompt of a known form: one block, unchanged apart from the "\r" before "\n".
        {"a > b\r\n$ ls -l\r\nquoted > reply", {"a > b\n$ ls -l\nquoted > reply"}},
        {"intro\nuser@host:~/src$ ls -l\ntotal 0\n+ make all\nmake: ok\n",
         {"intro\n", "user@host:~/src$ ls -l\ntotal 0\n", "+ make all\nmake: ok\n"}},
        {"dev@box:~$ ls\na\ndev@box:~$ \ndev@box:~$\ndev@box:~$ \ndev@box:~$ pwd\n/home\ndev@box:~$ \n",
         {"dev@box:~$ ls\na\ndev@box:~$  [3 empty prompts skipped]\n", "dev@box:~$ pwd\n/home\ndev@box:~$ \n"}},
        {"PS C:\\Users\\dev> Get-Process\nHandles   NPM(K)    Name\n    412       25    pwsh\n",
         {"PS C:\\Users\\dev> Get-Process\nHandles NPM(K) Name\n 412 25 pwsh\n"}},
        // The user name runs from the line start to the "@"; letters beyond ASCII belong to it.
        {"intro\nj\xC3\xBCrgen@box:~$ pwd\n/home\nnote a@b:~$ pwd\n@box:~$ pwd\ndev.name-1@box:~$ pwd\n/tmp\n",
         {"intro\n", "j\xC3\xBCrgen@box:~$ pwd\n/home\nnote a@b:~$ pwd\n@box:~$ pwd\n",
          "dev.name-1@box:~$ pwd\n/tmp\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_shell_session(c.input), c.blocks) << c.input;
    // Empty input gives no block at all, not one empty block.
    EXPECT_TRUE(parse_shell_session("").empty());
}

// What may be dropped depends on the command above the output. The "3 File(s)" summary survives
// under dir but goes under echo, and blanks are squeezed under ls or df but kept under echo.
// Counted lines are replaced by one note, written before the next line that is kept. In the tar
// case the error line therefore splits three extracted files into a note for two and a note for
// one, which keeps the order of events readable.
TEST(ShellSessionPlugin, TrimsOutputByCommandKind) {
    const std::vector<CompactCase> cases = {
        {"dir volume header and summary", "C:\\work>dir\n Volume in drive C has no label.\n Volume Serial Number is 1234-ABCD\n"
         "05/01/2024  10:00 AM    <DIR>          src\n               3 File(s)          1,234 bytes\n",
         "C:\\work>dir\n05/01/2024 10:00 AM <DIR> src\n 3 File(s) 1,234 bytes\n"},
        {"summary after echo", "C:\\work>echo hi\nhi\n               3 File(s)          1,234 bytes\n", "C:\\work>echo hi\nhi\n"},
        // A summary names "File(s)" or "Dir(s)" as a word, wherever other "(s) " stand before it.
        {"summaries and near misses", "C:\\work>echo hi\n  2 Dir(s)  9 bytes free\n 4 Files(s) 1 x\n 5 (s) y\n"
         "6 File(s)x\n 8 a(s) b File(s) c\n",
         "C:\\work>echo hi\n 4 Files(s) 1 x\n 5 (s) y\n6 File(s)x\n"},
        {"tar extraction and error", "dev@box:~$ tar xvf a.tar\nx a/one.txt\nx a/two.txt\ntar: a/three.txt: Cannot open\nx a/four.txt\n"
         "dev@box:~$ ls\n",
         "dev@box:~$ tar xvf a.tar\n  [... extracted 2 files ...]\ntar: a/three.txt: Cannot open\n"
         "  [... extracted 1 files ...]\ndev@box:~$ ls\n"},
        {"unzip and Extracting lines", "dev@box:~$ unzip a.zip\ninflating: a.txt\nExtracting b.txt\nExtracting failed.txt\n",
         "dev@box:~$ unzip a.zip\n  [... extracted 2 files ...]\nExtracting failed.txt\n"},
        {"curl progress meter", "dev@box:~$ curl -o f http://h/f\n  0  12.0M    0     0    0     0      0      0 --:--\n"
         "100 12.0M  100 12.0M    0     0   504M      0 --:--\ndone",
         "dev@box:~$ curl -o f http://h/f\n  [... compressed 2 progress bar updates ...]\ndone"},
        {"robocopy progress", "C:\\>robocopy a b\n  50%        New File             1024        a.txt\n  100%  Dir 3 x\nEnded\n",
         "C:\\>robocopy a b\n  [... skipped 2 file lines ...]\nEnded\n"},
        {"df table", "dev@box:~$ df -h\nFilesystem      Size  Used\n/dev/vda        252G   34G",
         "dev@box:~$ df -h\nFilesystem Size Used\n/dev/vda 252G 34G"},
        // Kept lines keep their escape sequences; squeezed lines are written without them.
        {"escapes kept and squeezed", "dev@box:~$ echo\n\x1B[31mred  text\x1B[0m\ndev@box:~$ ls\n\x1B[34mdir\x1B[0m   file\n",
         "dev@box:~$ echo\n\x1B[31mred  text\x1B[0m\ndev@box:~$ ls\ndir file\n"},
        // A coloured prompt is a prompt; the counters flush at the end of the text.
        {"coloured prompt", "\x1B[32mdev@box\x1B[0m:~$ tar xf a.tar\nx a\n", "\x1B[32mdev@box\x1B[0m:~$ tar xf a.tar\n  [... extracted 1 files ...]\n"},
    };
    // The comparison is on joined text, so a case such as the tar one may span two blocks without
    // saying where the cut falls.
    for (const CompactCase& c : cases) EXPECT_EQ(joined(parse_shell_session(c.text)), c.expected) << c.name;
}

// A value is masked for its name or for its length: LABEL is a harmless name, yet its 39-byte
// value is hidden while "short" stays. Paths are exempt on both counts, as AUTH_HOME and the long
// PATH show. Up to 16 bytes nothing of a masked value is shown; from 17 bytes on its first four
// characters stay. Without that limit "PASS=abcd" would be printed in full.
TEST(ShellSessionPlugin, MasksEnvValuesThatLookSecret) {
    struct Case {
        std::string line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"GITHUB_TOKEN=abcdefghijklmnopqrstuvwxyz0123456789ABCD", "GITHUB_TOKEN=abcd[REDACTED]"},
        {"PASS=abcd", "PASS=[REDACTED]"},                        // short: nothing of it shows
        {"DB_PASSWORD=hunter22", "DB_PASSWORD=[REDACTED]"},
        {"API_KEY=0123456789abcdef", "API_KEY=[REDACTED]"},      // 16 bytes
        {"API_KEY=0123456789abcdefg", "API_KEY=0123[REDACTED]"},  // 17 bytes
        {"SSL_CERT=/etc/ssl/certs/site.pem", "SSL_CERT=/etc/ssl/certs/site.pem"},  // a path
        {"AUTH_HOME=C:\\Users\\dev\\auth", "AUTH_HOME=C:\\Users\\dev\\auth"},
        {"AUTH_MODE=interactive-login", "AUTH_MODE=inte[REDACTED]"},
        {"PATH=/usr/local/bin:/usr/bin:/bin", "PATH=/usr/local/bin:/usr/bin:/bin"},
        {"PATH=/opt/a/bin:/opt/b/bin:/opt/c/bin:/usr/local/bin:/usr/bin:/bin", "PATH=/opt/a/bin:/opt/b/bin:/opt/c/bin:/usr/local/bin:/usr/bin:/bin"},
        {"LABEL=nightly-2024-05-01-with-a-long-suffix-x", "LABEL=nigh[REDACTED]"},
        {"LABEL=short", "LABEL=short"},
        {"DB_PASS=", "DB_PASS="},
        {"not an assignment: KEY=x", "not an assignment: KEY=x"},
    };
    // Each line is placed under an env prompt, which makes it part of an environment listing. The
    // whole output is compared, so the prompt line must come through unchanged too.
    for (const Case& c : cases) {
        EXPECT_EQ(joined(parse_shell_session("dev@box:~$ env\n" + c.line + "\n")), "dev@box:~$ env\n" + c.expected + "\n")
            << c.line;
    }
    // The masked line is written from the cleaned form, without escape sequences.
    EXPECT_EQ(joined(parse_shell_session("dev@box:~$ env\n\x1B[1mAPI_KEY\x1B[0m=abc")), "dev@box:~$ env\nAPI_KEY=[REDACTED]");
}

TEST(ShellSessionPlugin, CompressGivesOneTokenPerBlock) {
    const ShellSessionPlugin plugin;
    TestContext context;
    const PluginOutput output =
        plugin.compress_in_arena(make_slice("intro\ndev@box:~$ ls\na  b\ndev@box:~$ pwd\n/x"), context.ctx);
    // Stops the test on a wrong count, since the next lines index into the tokens.
    ASSERT_EQ(output.tokens.size(), 3u);
    EXPECT_EQ(output.tokens[1].text, "dev@box:~$ ls\na b\n");
    // The last block had no line feed in the input, and none is added.
    EXPECT_EQ(output.tokens[2].text, "dev@box:~$ pwd\n/x");
    EXPECT_EQ(output.plugin_name, "shell_session");
    EXPECT_TRUE(plugin.compress_in_arena(make_slice(""), context.ctx).tokens.empty());
    // The vectors are compared element by element, so a changed order fails as well as a changed
    // name. The chain test further down takes its two tool names from this list.
    EXPECT_EQ(plugin.chain_plugins(), (std::vector<std::string_view>{"rust_go", "git_diff", "kubernetes_docker", "pytest",
                                                                      "nodejs", "terraform", "maven", "bazel"}));
}

TEST(ShellSessionPlugin, HostileInputsStayFastAndWhole) {
    // A megabyte env value of two-byte characters: the four shown characters are whole.
    std::string value;
    // Makes 1,000,000 bytes. The four characters left visible take eight bytes, so a limit counted
    // in bytes would fail the comparison below.
    for (int i = 0; i < 500000; ++i) value += "\xC3\xA9";
    const std::string masked = joined(parse_shell_session("dev@box:~$ env\nSECRET_KEY=" + value + "\n"));
    EXPECT_EQ(masked, "dev@box:~$ env\nSECRET_KEY=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9[REDACTED]\n");
    EXPECT_TRUE(is_valid_utf8(masked));

    // One line is 12 bytes long: ten for the prompt, one blank and one line feed. Dividing the
    // text size by 12 gives the expected count at whatever size the helper passes in.
    const auto prompts = [](std::size_t lines) { return testing_support::repeated("dev@box:~$ \n", lines); };
    EXPECT_TRUE(testing_support::grows_linearly(25000, prompts, [](const std::string& text) {
        EXPECT_EQ(joined(parse_shell_session(text)), fmt::format("dev@box:~$  [{} empty prompts skipped]\n", text.size() / 12));
    }));
    // Each 7-byte trace line opens its own block, so this input gives the largest number of blocks
    // for its number of lines.
    const auto traces = [](std::size_t lines) { return testing_support::repeated("+ step\n", lines); };
    EXPECT_TRUE(testing_support::grows_linearly(25000, traces, [](const std::string& text) {
        EXPECT_EQ(parse_shell_session(text).size(), text.size() / 7);
    }));
    // The line begins like a prompt, but its very long host part ends in a second "@" and no
    // prompt mark follows. The parser has to give up on it without rescanning the line again and
    // again, and return the text unchanged.
    const auto long_line = [](std::size_t bytes) { return "dev@box" + std::string(bytes, 'a') + "@\n"; };
    EXPECT_TRUE(testing_support::grows_linearly(2500000, long_line, [](const std::string& text) {
        EXPECT_EQ(joined(parse_shell_session(text)), text);
    }));
}
}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// A tool plugin of the shell chain: it claims blocks that mention its tool and shortens them to
// their first line, without a final line feed.
class FirstLineTool final : public Plugin {
public:
    // Only a view of the name is kept, so the characters must outlive the plugin. The string
    // literals used below do.
    explicit FirstLineTool(std::string_view name) : name_(name) {}
    // The two instances in the test have the same type id; only their names tell them apart.
    std::type_index type_id() const override { return typeid(FirstLineTool); }
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return 90; }
    // The score is 0.9 whether or not the name is found, so the bool alone carries the claim.
    std::pair<bool, float> can_handle(const Slice& slice) const override {
        return {slice.text.view().find(name_) != std::string_view::npos, 0.9f};
    }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        const std::string_view text = slice.text.view();
        // Without a line feed find returns npos, and substr then takes the whole text. With one,
        // the cut also drops the line feed, which is what the chain test relies on.
        return single_text_output(std::string(text.substr(0, text.find('\n'))), name_);
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }

private:
    std::string_view name_;
};

// Only the middle block mentions a tool's name. That tool returns "dev@box:~$ terraform plan"
// without its line feed, yet the expected text has one before the next prompt, so the chain must
// put it back. In the tar block "a.txt" lacks the leading "x " of the extraction lines tested
// above and is kept instead of counted.
TEST(ShellSessionPlugin, ChainedToolsTakeOnlyTheirOwnBlocksAndKeepLineEnds) {
    PluginList plugins;
    plugins.push_back(std::make_unique<ShellSessionPlugin>());
    plugins.push_back(std::make_unique<FirstLineTool>("git_diff"));  // claims no block here
    plugins.push_back(std::make_unique<FirstLineTool>("terraform"));
    const PluginDispatcher dispatcher(std::move(plugins), true);
    TestContext context;
    const std::string transcript =
        "dev@box:~$ tar xvf a.tar\na.txt\ntar: b.txt: Cannot open\n"
        "dev@box:~$ terraform plan\n  # aws_instance.web will be created\nPlan: 1 to add\n"
        "dev@box:~$ ls\n";
    const auto output = dispatcher.execute_plugin(*dispatcher.find_plugin("shell_session"), make_slice(transcript),
                                                  context.ctx, 0);
    // An empty optional must end the test here, because the next check dereferences it.
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(testing_support::joined_text(*output),
              "dev@box:~$ tar xvf a.tar\na.txt\ntar: b.txt: Cannot open\ndev@box:~$ terraform plan\ndev@box:~$ ls\n");
}

// The prompt's end as the pattern gives it, or nothing.
std::optional<std::size_t> pattern_prompt_end(std::string_view line) {
    const std::optional<RegexMatch> match = posix_prompt_pattern().find(line);
    if (!match) return std::nullopt;
    return match->end;
}

TEST(ShellSessionPlugin, PosixPromptEndsWhereThePatternEnds) {
    // The end is a byte offset that takes in the blanks after the prompt mark. For "dev@box:~/src$
    // make" the mark is the 14th byte and one blank follows, which gives 15. Characters beyond
    // ASCII count with all their bytes, so the two-byte letter in the user name brings that case
    // to 11.
    const std::vector<std::pair<std::string_view, std::optional<std::size_t>>> cases = {
        {"dev@box:~/src$ make", 15},
        {"dev@box:~$", 10},
        {"a@b$\t x", 6},
        {"a@b :x$ ls", std::nullopt},  // ":" only right after the host
        {"a@b: ~/x  >>> y", 14},
        {"a@b~/x%", 7},
        {"a@b x", std::nullopt},
        {"@b$ x", std::nullopt},
        {"a@$ x", std::nullopt},
        {"+ make all", 2},
        {"+", 1},
        {"++x", 1},
        {"plain text", std::nullopt},
        {"", std::nullopt},
        {"r\xC3\xA9@box:~$ ls", 11},        // a letter beyond ASCII in the user name
        {"dev@box:~$\xC2\xA0ls", 12},       // a no-break space after the prompt
        {"dev@box:~\xC3\xA9$ ls", 13},      // a letter beyond ASCII in the path
        {"dev@box\xE2\x80\x94$ ls", std::nullopt},  // a dash that is no word character
    };
    // Both functions are held to the same table. The random rounds below only show that the two
    // agree, so a mistake common to both could be caught only here.
    for (const auto& [line, end] : cases) {
        EXPECT_EQ(posix_prompt_end(line), end) << line;
        EXPECT_EQ(pattern_prompt_end(line), end) << line;
    }
    // Random lines built from the bytes and characters the pattern's classes tell apart.
    const std::vector<std::string_view> pieces = {
        "a", "Z", "0", "_", ".", "-", "@", ":", " ", "\t", "\r", "~", "/", "%", "#", "$", ">", "+", "!", "\\",
        "\xC3\xA9", "\xC2\xA0", "\xE2\x80\x94", "\xE2\x80\x83", "dev", "@box", ":~/src", "$ ", "\xFF",
    };
    // The fixed seed makes a failing run repeatable with the same standard library. The
    // distributions are not specified bit for bit, so another library may build other lines.
    std::mt19937 random(20261213);
    // The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 40000; ++round) {
        std::string line;
        // The length is drawn once per line and counts pieces, not bytes; zero gives an empty
        // line. Pieces such as "@box" and "$ " let whole prompts arise from a few picks, and
        // "\xFF" brings in lines that are not valid UTF-8, on which both functions must agree too.
        for (int n = length(random); n > 0; --n) line += pieces[pick(random)];
        // ASSERT ends the test at the first mismatch and prints that line, where EXPECT could
        // report thousands.
        ASSERT_EQ(posix_prompt_end(line), pattern_prompt_end(line)) << line;
    }
}

}  // namespace
}  // namespace brevora
