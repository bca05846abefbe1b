/*
 * Checks a plugin that rewrites syslog lines as bar-separated $SYS records and turns such records
 * back into lines. Helpers compress a text in a fresh test context and isolate the record of a
 * single line, so the cases can compare exact bytes. A DictionaryManager passed to compression
 * collects long host and process names, and the Dictionary exported from it afterwards must reach
 * decompress for the references to expand. Other cases cover which texts the plugin claims, how it
 * splits a leading envelope from the document after it, and how it treats very large or malformed
 * input.
 */
#include "plugins/syslog_plugin/syslog_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::read_fixture;
using testing_support::make_slice;
using testing_support::TestContext;

// With a null manager names stay literal, even the ten-byte db-1.local in the cases below;
// references appear only in the tests that pass a manager.
std::string compress_text(std::string_view text, DictionaryManager* manager = nullptr) {
    TestContext context(manager);
    const PluginOutput output = SyslogPlugin().compress_in_arena(make_slice(text), context.ctx);
    EXPECT_EQ(output.plugin_name, "syslog");
    EXPECT_FALSE(output.metadata.has_value());
    return joined_text(output);
}

// Splits at every bar and keeps empty fields, so "a||b" gives "a", "" and "b", and an empty record
// gives one empty field. The views point into the caller's text, which has to outlive them.
std::vector<std::string_view> bar_fields(std::string_view record) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t bar = record.find('|', start);
        // On the last field bar is npos, and the oversized count that results is cut by substr to
        // the end of the record.
        fields.push_back(record.substr(start, bar - start));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

// The records of one line without the no-inflation guard in the way: a second syslog line
// with a long run of blanks makes the records win, and its record is cut off again.
std::string records_of(std::string_view line, DictionaryManager* manager = nullptr) {
    // The filler line takes 321 bytes and its record 28, a gain that outweighs the three or five
    // bytes a short line grows by as a record. It comes last so that it can be cut off by its
    // length.
    constexpr std::string_view kFillerRecord = "$SYS|Jan  1 00:00:00|h|p||f\n";
    const std::string out = compress_text(std::string(line) + "\nJan  1 00:00:00" + std::string(300, ' ') + "h p: f",
                                          manager);
    EXPECT_TRUE(out.ends_with(kFillerRecord)) << out;
    return out.substr(0, out.size() - kFillerRecord.size());
}

TEST(SyslogPlugin, RecordsAndTheirRestoredLines) {
    const SyslogPlugin plugin;
    const Dictionary dictionary;
    // The restored line may differ from the input: each run of white space between fields comes
    // back as one blank. The message is the last field, so its own bars need no escaping, as "a |
    // b | c" shows.
    const struct {
        std::string line;
        std::string record;
        std::string restored;
    } cases[] = {
        {"Mar  1 10:00:00 web01 sshd[4242]: Accepted publickey for deploy",
         "$SYS|Mar  1 10:00:00|web01|sshd|4242|Accepted publickey for deploy\n",
         "Mar  1 10:00:00 web01 sshd[4242]: Accepted publickey for deploy\n"},
        {"Dec 12 08:17:00 host kernel: Out of memory", "$SYS|Dec 12 08:17:00|host|kernel||Out of memory\n",
         "Dec 12 08:17:00 host kernel: Out of memory\n"},
        {"Jan 31 23:59:59   db-1.local    cron.daily[7]:    a | b | c", "$SYS|Jan 31 23:59:59|db-1.local|cron.daily|7|a | b | c\n",
         "Jan 31 23:59:59 db-1.local cron.daily[7]: a | b | c\n"},
        {"Feb  3 01:02:03 h p: ", "$SYS|Feb  3 01:02:03|h|p||\n", "Feb  3 01:02:03 h p: \n"},
        {"Feb  3 01:02:03 h p: café crème", "$SYS|Feb  3 01:02:03|h|p||café crème\n",
         "Feb  3 01:02:03 h p: café crème\n"},
        {"Feb  3 01:02:03 h p:\v\fm", "$SYS|Feb  3 01:02:03|h|p||m\n", "Feb  3 01:02:03 h p: m\n"},
        {"Feb  3 01:02:03 h p:\u00a0m", "$SYS|Feb  3 01:02:03|h|p||m\n", "Feb  3 01:02:03 h p: m\n"},
    };
    for (const auto& c : cases) {
        const std::string record = records_of(c.line);
        EXPECT_EQ(record, c.record) << c.line;
        EXPECT_EQ(plugin.decompress(record, dictionary), c.restored) << c.line;
    }
    // Each of these lines breaks the line pattern in one place, so it must pass through as written
    // although the filler makes the compressed form win.
    for (std::string_view line : {
             "2024-05-01T10:00:00Z web01 sshd[1]: iso time",
             "Mar  1 10:00:00 web01 systemd/user[1]: a slash in the process name",
             "Mar  1 10:00:00 web01 sshd[1]:no white space after the colon",
             "MAR  1 10:00:00 web01 sshd: month in capitals",
             "Mar  1 10:00 web01 sshd: no seconds",
             " Mar  1 10:00:00 web01 sshd: leading blank",
             "Mar  1 10:00:00 web01 sshd[x]: a process id that is no number",
             "Mar  1 10:00:00 web01 sshd[]: an empty process id",
             "Mar  1 10:00:00 web01 sshd[1] : a blank before the colon",
             "Mar  1 10:00:001 web01 sshd: three-digit seconds",
             "Mar  1 1:00:00 web01 sshd: a one-digit hour",
             "Mar  1 10:00:00 wéb01 sshd: a host name outside ASCII",
         }) {
        EXPECT_EQ(records_of(line), std::string(line) + "\n") << line;
    }
}

TEST(SyslogPlugin, RecordsOfLiteralNamesAreLongerSoTheSliceStays) {
    // Three bytes longer with a process number, five without: the guard keeps the input.
    for (std::string_view text : {"Mar  1 10:00:00 web01 sshd[4242]: x\n", "Mar  1 10:00:00 web01 kernel: x\n",
                                  "Mar  1 10:00:00 web01 kernel: x"}) {
        // The third text has no final line end and must not gain one: the guard returns the input
        // itself, not lines joined again. Its 31 bytes would become a 36-byte record.
        EXPECT_EQ(compress_text(text), text);
    }
}

TEST(SyslogPlugin, LongNamesBecomeMacrosThatDecompressExpands) {
    DictionaryManager manager;
    const std::string text =
        "Mar  1 10:00:00 buildserver-eu1 deploy-agent[1]: one\n"
        "Mar  1 10:00:01 buildserver-eu1 deploy-agent[1]: two\r\n"
        "Mar  1 10:00:02 ninebytes backup-runner: three";
    // The manager given here has to be the one exported below, since it holds the names behind the
    // references.
    const std::string out = compress_text(text, &manager);
    // Fields by index: 0 is the $SYS mark, 1 the time, 2 the host, 3 the process, 4 the process
    // number and 5 the message. The views point into out.
    std::vector<std::vector<std::string_view>> records;
    for (std::string_view line : lines(out)) records.push_back(bar_fields(line));
    // Stops the test here on a wrong count, because the checks below index three records.
    ASSERT_EQ(records.size(), 3u) << out;
    // Same names, same references; names of nine bytes or fewer stay. The host of a line is
    // registered before its process, so a fresh manager numbers them in that order.
    EXPECT_EQ(records[0][2], "$M1") << out;
    EXPECT_EQ(records[0][3], "$M2") << out;
    EXPECT_EQ(records[1][2], records[0][2]);
    EXPECT_EQ(records[1][3], records[0][3]);
    EXPECT_EQ(records[2][2], "ninebytes");
    // Only the prefix is checked, so the test does not depend on which number the 13-byte
    // backup-runner receives.
    EXPECT_TRUE(records[2][3].starts_with("$M")) << out;
    const Dictionary dictionary = export_dictionary(manager);
    // Line ends are not restored exactly: the CRLF of the second line comes back as a plain line
    // feed, and the last line gains one.
    EXPECT_EQ(SyslogPlugin().decompress(out, dictionary),
              "Mar  1 10:00:00 buildserver-eu1 deploy-agent[1]: one\n"
              "Mar  1 10:00:01 buildserver-eu1 deploy-agent[1]: two\n"
              "Mar  1 10:00:02 ninebytes backup-runner: three\n");
}

TEST(SyslogPlugin, DecompressTouchesOnlyCompleteRecords) {
    const SyslogPlugin plugin;
    const Dictionary dictionary;
    // A record needs all its bars and must start its line. An empty process number drops the
    // brackets. Unlike compression, decompression keeps line ends as they are, including a
    // carriage return and a missing final line feed.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"$SYS|a|b|c\n", "$SYS|a|b|c\n"},
        {"$SYS|t|h|p||m\r\nplain\r\n", "t h p: m\r\nplain\r\n"},
        {"$SYS|t|h|p|1|m", "t h p[1]: m"},
        {"x $SYS|t|h|p|1|m\n\n", "x $SYS|t|h|p|1|m\n\n"},
        {"a\r\nb", "a\r\nb"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected) << c.text;
}

TEST(SyslogPlugin, ClaimsFromHalfOfTheFirstFiveLines) {
    const std::string line = "Mar  1 10:00:00 web01 sshd[1]: x\n";
    const SyslogPlugin plugin;
    // Two of the first five lines match, 2/5 = 0.4, which is under the half needed to claim the
    // text.
    EXPECT_EQ(plugin.can_handle(make_slice(line + line + "a\nb\nc\n")), std::make_pair(false, 0.4f));
    EXPECT_EQ(plugin.can_handle(make_slice(line + "other")), std::make_pair(true, 0.5f));
    // Blank lines count among the five: "a", "", "b" and two syslog lines give 2/5. Skipping the
    // blank one would give 3/5 and a claim.
    EXPECT_EQ(plugin.can_handle(make_slice("a\n\nb\n" + line + line + line + line)), std::make_pair(false, 0.4f));
    // Only the refusal is checked for empty text, not the score that goes with it.
    EXPECT_FALSE(plugin.can_handle(make_slice("")).first);
    EXPECT_EQ(plugin.can_handle(make_slice(line)), std::make_pair(true, 1.0f));
}

// A line claimed alone is one the line pattern matches, whether it is read by hand (ASCII) or
// left to the pattern (digits and white space beyond ASCII), whatever its first three bytes.
TEST(SyslogPlugin, LinesReadByHandAreThoseOfThePattern) {
    const Regex pattern(
        R"re(^(?P<time>[A-Z][a-z]{2}\s+\d+\s+\d{2}:\d{2}:\d{2})\s+(?P<host>[a-zA-Z0-9_\-\.]+)\s+(?P<proc>[a-zA-Z0-9_\-\.]+)(?:\[(?P<pid>\d+)\])?:\s+(?P<msg>.*)$)re");
    // The starts include ones shorter than three bytes and an empty one. A literal is split after
    // a hex escape where the next letter would otherwise be read as another hex digit.
    const std::vector<std::string> months = {"Mar", "mar", "MAR", "Ma", "M", "", "\xC3\x89te", "Ma\xC3\xA9",
                                             "\xEF\xBC\xAD" "ar", "[Su", " Ma"};
    const std::vector<std::string> rests = {"  1 10:00:00 web01 sshd[1]: x", "\xC2\xA0" "1 10:00:00 web01 sshd: x",
                                            " \xD9\xA1 10:00:00 h p: \xC3\xA9", " 1 10:00:00 h p:x", "", " 1"};
    const SyslogPlugin plugin;
    for (const std::string& month : months) {
        for (const std::string& rest : rests) {
            const std::string line = month + rest;
            // With a single line the share of matches is 0 or 1, so the claim equals the match of
            // that line. The 11 starts and 6 rests give 66 lines.
            EXPECT_EQ(plugin.can_handle(make_slice(line)).first, pattern.is_match(line)) << line;
        }
    }
}

TEST(SyslogPlugin, PeelSeparatesRecordsFromTheInnerDocument) {
    const SyslogPlugin plugin;
    const std::string a = "Mar  1 10:00:00 web01 sshd[1]: a";
    const std::string b = "Mar  1 10:00:01 web01 cron: b";
    // When every line is syslog nothing is left for an inner document, so there is no split.
    EXPECT_FALSE(plugin.peel_document(a + "\n" + b + "\n").has_value());
    // The envelope ends at the first other line: a syslog line after it stays in its place.
    const auto peeled = plugin.peel_document("header\n" + a + "\ninner one\n" + b + "\r\ninner two\r\n");
    ASSERT_TRUE(peeled.has_value());
    EXPECT_EQ(peeled->first, "header\n$SYS|Mar  1 10:00:00|web01|sshd|1|a\n");
    EXPECT_EQ(peeled->second, "inner one\n" + b + "\ninner two\n");
    // The first line goes into the envelope as written, even when it is a syslog line; only the
    // syslog lines right after it become records.
    const auto first_is_syslog = plugin.peel_document(a + "\nx\ny");
    ASSERT_TRUE(first_is_syslog.has_value());
    EXPECT_EQ(first_is_syslog->first, a + "\n");
    EXPECT_EQ(first_is_syslog->second, "x\ny");
}

TEST(SyslogPlugin, PeelKeepsTheLinesInTheirOrderAndTheFinalLineEnd) {
    // The envelope followed by the inner document gives the lines in input order, each syslog
    // line of the envelope as its record, and ends as the text ends.
    const std::string sshd = "Dec 10 07:34:07 host sshd[1]: pam_unix(sshd:auth): failure";
    const std::string cron = "Dec 10 07:34:08 host CRON[2]: (root) CMD (run-parts /etc/cron.hourly)";
    const std::string sshd_record = "$SYS|Dec 10 07:34:07|host|sshd|1|pam_unix(sshd:auth): failure\n";
    const std::string cron_record = "$SYS|Dec 10 07:34:08|host|CRON|2|(root) CMD (run-parts /etc/cron.hourly)\n";
    struct Case {
        std::string text;
        std::string envelope;
        std::string inner;
    };
    // The last case shows that a blank line also ends the envelope and becomes the first line of
    // the inner document. The third keeps the missing final line end of its text.
    const Case cases[] = {
        {"first\nsecond\n" + sshd + "\nthird \x1b[0mfourth\n", "first\n", "second\n" + sshd + "\nthird \x1b[0mfourth\n"},
        {"first\n" + sshd + "\n" + cron + "\nsecond\n", "first\n" + sshd_record + cron_record, "second\n"},
        {"first\n" + sshd + "\nsecond\n" + cron, "first\n" + sshd_record, "second\n" + cron},
        {sshd + "\r\n" + cron + "\r\n\r\nafter a blank line\r\n", sshd + "\n" + cron_record,
         "\nafter a blank line\n"},
    };
    const SyslogPlugin plugin;
    for (const Case& c : cases) {
        const auto peeled = plugin.peel_document(c.text);
        ASSERT_TRUE(peeled.has_value()) << c.text;
        EXPECT_EQ(peeled->first, c.envelope) << c.text;
        EXPECT_EQ(peeled->second, c.inner) << c.text;
    }
}

TEST(SyslogPlugin, FixtureRoundTripsThroughMacros) {
    const std::string log = read_fixture("syslog/syslog.log");
    ASSERT_FALSE(log.empty());
    DictionaryManager manager;
    const std::string out = compress_text(log, &manager);
    EXPECT_LT(out.size(), log.size());
    // One record per line: no line may be dropped or merged, and the loop below requires each to
    // have matched.
    EXPECT_EQ(line_count(out), line_count(log));
    for (std::string_view record : lines(out)) EXPECT_TRUE(record.starts_with("$SYS|")) << record;
    EXPECT_FALSE(contains(out, "buildserver-eu1"));
    // Equality byte for byte holds only while the fixture uses single blanks between fields and
    // plain line feeds, since decompress writes nothing else there.
    EXPECT_EQ(SyslogPlugin().decompress(out, export_dictionary(manager)), log);
}

TEST(SyslogPlugin, HostileInputs) {
    const std::string huge = "Mar  1 10:00:00 web01 sshd[1]: " + std::string(10'000'000, 'x');
    // A record with a process number is three bytes longer than its line, and the one more is the
    // final line end.
    EXPECT_EQ(records_of(huge).size(), huge.size() + 3 + 1);
    std::string many;
    for (int i = 0; i < 100'000; ++i) many += "$SYS|t|h|p|1|m\n";
    EXPECT_EQ(line_count(SyslogPlugin().decompress(many, Dictionary{})), 100'000u);
    // A record set whose host expands to a megabyte, ten thousand times, stops at the limit
    // instead of building ten gigabytes first.
    Dictionary huge_host;
    huge_host.macros["$M1"] = std::string(1'000'000, 'h');
    std::string repeated;
    for (int i = 0; i < 10'000; ++i) repeated += "$SYS|t|$M1|p||m\n";
    {
        // The limit applies while this object lives, so the call has to stay inside the braces.
        // Fifty expanded hosts of a million bytes already use up the 50,000,000.
        const ExpansionLimitScope limit(50'000'000);
        EXPECT_THROW(SyslogPlugin().decompress(repeated, huge_host), ExpansionLimitExceeded);
    }
    const std::string invalid = "Mar  1 10:00:00 web01 sshd[1]: \xff";
    // A byte that is not valid UTF-8 in the message keeps the whole line from becoming a record;
    // it is copied unchanged.
    EXPECT_EQ(records_of(invalid), invalid + "\n");
}

}  // namespace
}  // namespace brevora
