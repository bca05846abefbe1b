/*
 * Tests that a secret's name at the end of one line stays together with the value on a later line,
 * so that the value is still redacted when text is cut into pieces. The first part goes from small
 * to large: name_wait_after tells what a line leaves open, continues_name whether the next line
 * takes it up, NameValueLines flags the lines that belong together, and cut_past_name_value moves
 * a cut beyond the value. The second part runs whole texts through the chunk splitter and the
 * compression pipeline and searches the written output for the value. Several tests also check
 * that long inputs are handled in linear time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/thread_pool.hpp"
#include "linear_growth.hpp"
#include "plugins/plugin_registry.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

constexpr std::string_view kValue = "Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6";
// The first half of kValue. Searching the output for this prefix also catches a value that was cut
// short or had characters added to its end.
constexpr std::string_view kCore = "Hq3Zt8Kw2Lm9";

// "none", or the parts of the wait joined by "+".
std::string wait_name(NameWait wait) {
    std::string name;
    // Parts are joined in the order of this table, so equal waits give equal names. A part without
    // a row here would be missing from the text, and two waits that differ only in it would
    // compare as equal.
    for (const auto& [part, word] : {std::pair{NameWait::Separator, "separator"}, std::pair{NameWait::Value, "value"},
                                     std::pair{NameWait::Member, "member"}, std::pair{NameWait::Netrc, "netrc"},
                                     std::pair{NameWait::Word, "word"}, std::pair{NameWait::Record, "record"}}) {
        if (!waits_for(wait, part)) continue;
        if (!name.empty()) name += '+';
        name += word;
    }
    return name.empty() ? "none" : name;
}

TEST(NameValueLines, TheEndOfALineTellsWhatANameWaitsFor) {
    // `before` is the wait left by the preceding line, and the same line can end differently with
    // it: "Bearer" keeps a Value wait but starts none by itself, and ":" turns Separator into
    // Value but ends a Value wait.
    struct Case {
        std::string line;
        NameWait before;
        NameWait after;
    };
    // A bare "password" still needs a separator or a value member, while "--token" may also be
    // followed directly by its value. "Authorization: Bearer" goes on waiting because the scheme
    // word is not the credential. U+017F and U+212A count as s and k, as in Unicode case folding.
    // In the JSON rows "\n" before the closing quote is an escaped line end and keeps the wait,
    // whereas "\\n" is a backslash and a letter and ends it.
    const std::vector<Case> cases = {
        {"password:", NameWait::None, NameWait::Value},
        {"  Your API token:   ", NameWait::None, NameWait::Value},
        {"aws_secret_access_key =", NameWait::None, NameWait::Value},
        {"\"client_secret\" :", NameWait::None, NameWait::Value},
        {"OPENAI_API_KEY=", NameWait::None, NameWait::Value},
        {"Authorization:", NameWait::None, NameWait::Value},
        {"Authorization: Bearer", NameWait::None, NameWait::Value},
        {"\"Authorization\": \"Bearer", NameWait::None, NameWait::Value},
        {"password", NameWait::None, NameWait::Separator | NameWait::Member},
        {"\"api-key\"", NameWait::None, NameWait::Separator | NameWait::Member},
        {"Authorization", NameWait::None, NameWait::Separator},
        {"deploy --token", NameWait::None, NameWait::Both | NameWait::Member},
        {"x---private-key", NameWait::None, NameWait::Both | NameWait::Member},
        {"--tokens", NameWait::None, NameWait::Separator | NameWait::Member},
        {"- name: API_TOKEN", NameWait::None, NameWait::Separator | NameWait::Member},
        {"{\"name\": \"DB_PASSWORD\",", NameWait::None, NameWait::Member},
        {"a token,", NameWait::None, NameWait::Member},
        {"a b,", NameWait::None, NameWait::None},
        {"machine api.example.test", NameWait::None, NameWait::Netrc},
        {"machine h login u account a", NameWait::None, NameWait::Netrc},
        {"machine h login u password", NameWait::None, NameWait::Separator | NameWait::Member | NameWait::Word},
        {"  login deploy", NameWait::None, NameWait::Netrc},
        {"  account a port 21", NameWait::Netrc, NameWait::Netrc},
        {"  account a", NameWait::None, NameWait::None},
        {"  password FAKEnetrc01", NameWait::Netrc, NameWait::None},
        {"password", NameWait::Netrc, NameWait::Separator | NameWait::Member | NameWait::Word},
        {"the build machine is ready", NameWait::None, NameWait::None},
        {"pa\u017F\u017Fword:", NameWait::None, NameWait::Value},
        {"api_to\u212Aen =", NameWait::None, NameWait::Value},
        {"\x1b[1;34mpassword\x1b[0m:", NameWait::None, NameWait::Value},
        {"password[0m:", NameWait::None, NameWait::Value},
        // A string of a JSON record that ends with a name waiting for its value, perhaps before an
        // escaped line end.
        {R"({"log":"password:\n","stream":"stdout","time":"2024-05-01T10:00:01.000Z"})", NameWait::None,
         NameWait::Record},
        {R"(  {"level":"info","msg":"Your API token:"} )", NameWait::None, NameWait::Record},
        {R"({"a":{"msg":"Authorization: Bearer\r\n"},"n":1})", NameWait::None, NameWait::Record},
        {R"({"msg":"run --token"})", NameWait::None, NameWait::Record},
        {R"({"msg":"lookup ok; the_password_of_db_1 = \r\n","ok":1})", NameWait::None, NameWait::Record},
        {"{\"msg\":\"'pa\u017F\u017Fword' :\"}", NameWait::None, NameWait::Record},
        {R"({"msg":"password[0m:"})", NameWait::None, NameWait::Record},
        {"{\x1b[32m\"msg\"\x1b[0m:\x1b[32m\"password:\"\x1b[0m}", NameWait::None, NameWait::Record},
        {R"({"log":"\u001b[1mpassword:\u001b[0m\n"})", NameWait::None, NameWait::Record},
        {R"({"log":"\u001B[1mpassword\u001B[0m:\u001B[K"})", NameWait::None, NameWait::Record},
        {R"({"a":"x","b":"password: set","c":"api token:"})", NameWait::None, NameWait::Record},
        {R"({"log":"\u001b[1mpassword: x\u001b[0m\n"})", NameWait::None, NameWait::None},
        {R"({"msg":"password"})", NameWait::None, NameWait::None},
        {R"({"msg":"password: hunter2"})", NameWait::None, NameWait::None},
        {R"({"password":"x"})", NameWait::None, NameWait::None},
        {R"({"msg":"password:\\n"})", NameWait::None, NameWait::None},
        {R"({"msg":"password:\t"})", NameWait::None, NameWait::None},
        {R"(["password:"])", NameWait::None, NameWait::None},
        {R"(x {"msg":"password:"})", NameWait::None, NameWait::None},
        // A name written with its value, a value that cannot begin after the separator, or no
        // secret's name at all.
        {"password: hunter2", NameWait::None, NameWait::None},
        {"password: |", NameWait::None, NameWait::None},
        {"password: \"", NameWait::None, NameWait::None},
        {"--token=", NameWait::None, NameWait::Value},
        {"Press any key:", NameWait::None, NameWait::None},
        {"a bearer", NameWait::None, NameWait::None},
        {"Authorization: Bearer abcdefgh123", NameWait::None, NameWait::None},
        {"[INFO] all done", NameWait::None, NameWait::None},
        // Lines that carry on with the wait before them.
        {":", NameWait::Separator, NameWait::Value},
        {" = ", NameWait::Separator, NameWait::Value},
        {":", NameWait::None, NameWait::None},
        {":", NameWait::Value, NameWait::None},
        {"Bearer", NameWait::Value, NameWait::Value},
        {"'Bearer", NameWait::Value, NameWait::Value},
        {"Bearer", NameWait::None, NameWait::None},
        {": Bearer", NameWait::Separator, NameWait::Value},
        {"", NameWait::Value, NameWait::Value},
        {" \t\u00A0", NameWait::Both, NameWait::Both},
        {"\x1b[0m", NameWait::Separator, NameWait::Separator},
        {"", NameWait::Member, NameWait::Member},
        {"next", NameWait::Value, NameWait::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The waits are compared by name so that a failure shows words such as "separator+member".
        EXPECT_EQ(wait_name(name_wait_after(c.before, c.line)), wait_name(c.after)) << wait_name(c.before);
    }
}

TEST(NameValueLines, TheNextLineCarriesOnWithAWaitByItsFirstCharacter) {
    struct Case {
        NameWait wait;
        std::string line;
        bool carries_on;
    };
    // Leading blanks and colour codes are skipped first. A Value wait then refuses a line that
    // starts with "[", "#" or ":", and a Separator wait takes only ":" or "=" from the lines here.
    // For Member and Netrc a whole word decides, not one character: "value" and "login" carry on,
    // "values" and "logins" do not. Word takes even "!x".
    const std::vector<Case> cases = {
        {NameWait::Value, "  Hq3Zt8Kw2Lm9", true},
        {NameWait::Value, "\"quoted value\"", true},
        {NameWait::Value, "-dash-value", true},
        {NameWait::Value, "/+base64==", true},
        {NameWait::Value, "\u017Fecret", true},
        {NameWait::Value, "\x1b[2m  Hq3Zt8Kw2Lm9\x1b[0m", true},
        {NameWait::Value, "[INFO] next", false},
        {NameWait::Value, "# a comment", false},
        {NameWait::Value, ": value", false},
        {NameWait::Separator, ": value", true},
        {NameWait::Separator, "  = value", true},
        {NameWait::Separator, "value", false},
        {NameWait::Both, "value", true},
        {NameWait::None, "value", false},
        {NameWait::Member, "  value: Hq3Zt8Kw2Lm9", true},
        {NameWait::Member, "\"Value\" = \"Hq3Zt8Kw2Lm9\"", true},
        {NameWait::Member, "  values: x", false},
        {NameWait::Member, "  name: other", false},
        {NameWait::Netrc, "  login deploy", true},
        {NameWait::Netrc, "\tpassword FAKE", true},
        {NameWait::Netrc, "  logins x", false},
        {NameWait::Word, "!x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(continues_name(c.wait, c.line), c.carries_on) << wait_name(c.wait);
    }
    // A gap line leaves a wait as it was, so Unicode spaces and bare colour codes have to count as
    // blank just like an empty line.
    EXPECT_TRUE(is_name_gap(""));
    EXPECT_TRUE(is_name_gap(" \t\u00A0\u2028"));
    EXPECT_TRUE(is_name_gap("\x1b[0m  "));
    EXPECT_FALSE(is_name_gap("  x"));
}

TEST(NameValueLines, EscapesAroundAndWithinANameAreSeenThrough) {
    struct Case {
        std::string line;
        NameWait after;
    };
    const std::vector<Case> cases = {
        {"pass\x1b[1mword:", NameWait::Value},
        {"\x1b[1;34mAuthorization\x1b[0m: \x1b[33mBearer\x1b[0m  ", NameWait::Value},
        {"token\x1b[0m", NameWait::Separator | NameWait::Member},
        {"\"api_key\"\x1b[0m =\x1b[0m", NameWait::Value},
        {"pa\u017F\u017Fword\u00A0:", NameWait::Value},
        {"\x1b[2mtiny.o\x1b[0m", NameWait::None},
        {"\x1b[2mthe keys\x1b[0m", NameWait::None},
        {"token\x1b", NameWait::None},
        // Records whose colour codes are written as JSON escapes, or bare: the key word as written,
        // split by codes, or absent.
        {R"({"msg":"\u001b[33mpassword\u001b[0m:"})", NameWait::Record},
        {R"({"msg":"\u001b[1mse\u001b[0m\u001B[1mcret:\u001b[0m"})", NameWait::Record},
        {R"({"msg":"[worker-1] Your API to[1mken:"})", NameWait::Record},
        {R"({"msg":"pass\u0077ord:\u001b[0m"})", NameWait::Record},
        {R"({"log":"\u001b[32mINFO\u001b[0m [worker-3] GET /api/items/3\n","stream":"stdout"})", NameWait::None},
        {R"({"log":"\u001b[32mtok\u001b[0m [worker-3] en:\n","stream":"stdout"})", NameWait::None},
    };
    for (const Case& c : cases) {
        // The lines hold raw ESC bytes, which PrintToString writes as visible escapes.
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(wait_name(name_wait_after(NameWait::None, c.line)), wait_name(c.after));
    }
    // Only the end of a line is read: a long line of words is told at once.
    const auto words = [](std::size_t count) { return testing_support::repeated("token ", count) + "x"; };
    EXPECT_TRUE(testing_support::grows_linearly(200000 / 4, words, [](const std::string& line) {
        // One call reads little more than the end of the line, so a single call would be too short
        // to time.
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(name_wait_after(NameWait::None, line), NameWait::None);
    }));
    // A record of many colour codes and no key word is told in linear time.
    const auto coloured = [](std::size_t count) {
        return R"({"log":")" + testing_support::repeated(R"(\u001b[32mok\u001b[0m [1mk)", count) + R"("})";
    };
    EXPECT_TRUE(testing_support::grows_linearly(5000, coloured, [](const std::string& line) {
        for (int i = 0; i < 10; ++i) EXPECT_EQ(name_wait_after(NameWait::None, line), NameWait::None);
    }));
    // A long run of "t" before "oken" offers a possible start of "token" at each letter. A search
    // that began afresh at each of them and read to the end would take quadratic time.
    const auto token = [](std::size_t bytes) { return std::string(bytes, 't') + "oken"; };
    EXPECT_TRUE(testing_support::grows_linearly((1 << 20) / 4, token, [](const std::string& line) {
        EXPECT_EQ(name_wait_after(NameWait::None, line), NameWait::Separator | NameWait::Member);
    }));
}

// The lines of `text` with their flags from a tracker that follows `text` (or, when `look_ahead`
// is false, none), as "1" or "0" per line.
std::string flags_of(std::string_view text, bool look_ahead) {
    // The tracker carries its wait from one line to the next, so each text needs a new tracker and
    // its lines have to be passed in order. follow_text has to come before the first call of
    // within.
    NameValueLines tracker;
    if (look_ahead) tracker.follow_text(text, waiting_line_candidates(text));
    std::string flags;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) flags += tracker.within(line->text) ? '1' : '0';
    return flags;
}

TEST(NameValueLines, ANameGoesWithTheBlankLinesAfterItAndTheLineThatCarriesOn) {
    struct Case {
        const char* name;
        std::string text;
        std::string with_text;     // the flags when the tracker looks ahead in the text
        std::string without_text;  // the flags when it cannot
    };
    // Without the text ahead the tracker flags a name at once, together with the line that ends
    // the wait. "Refreshing the token" and "next line" therefore give "1100", whereas looking
    // ahead shows that no separator follows and gives "0000". When a value does follow, both ways
    // agree. In the row with carriage returns a lone CR ends a line, so the text has four lines
    // and four flags.
    const std::vector<Case> cases = {
        {"name, value", "a\npassword:\n  V1\nb\n", "0110", "0110"},
        {"blank lines between", "a\npassword:\n\n \n  V1\nb\n", "011110", "011110"},
        {"CR LF", "a\r\npassword:\r\n\r\n  V1\r\nb\r\n", "01110", "01110"},
        {"a name that no value follows", "Refreshing the token\nnext line\n\nlast\n", "0000", "1100"},
        {"a blank line, then no value", "Enter your token:\n\n# comment\n", "000", "111"},
        {"a chain", "Authorization:\nBearer\n\nabcdefgh1234\nafter\n", "11110", "11110"},
        {"blank to the end", "password:\n\n   \n", "000", "111"},
        {"a tail ended by carriage returns", "x\npassword:\r  V1\rz", "0110", "0110"},
        {"a member naming a secret, its value member", "- name: API_TOKEN\n  value: V1\nb\n", "110", "110"},
        {"members on lines of their own", "{\"name\": \"DB_PASSWORD\",\n \"value\": \"V1\"}\n", "11", "11"},
        {"an entry over lines", "machine h\n  login u\n\n  password X1\nb\n", "11110", "11110"},
        {"an entry from its login line", "x\nlogin u\npassword X1\n", "011", "011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flags_of(c.text, true), c.with_text);
        EXPECT_EQ(flags_of(c.text, false), c.without_text);
        // The quick check on the whole text must agree with the tracker that looks ahead: true
        // exactly when at least one line is flagged.
        EXPECT_EQ(holds_name_value_lines(c.text), c.with_text.find('1') != std::string::npos);
    }
}

TEST(NameValueLines, ACutBetweenANameAndItsValueMovesPastTheValue) {
    const std::string text = "a\npassword:\n\n  V1\nb\nAuthorization\n:\nBearer\nabcdefgh1234\nc\nthe token\nd\n";
    // find returns the first match, so each string looked up has to occur nowhere earlier in the
    // text. That is why the lone separator is found as ":\nBearer": a plain ":\n" would hit the
    // password line.
    const auto at = [&](std::string_view line) { return text.find(line); };
    // The name takes 9 bytes and its line end 1, so this is the start of the empty line: 2 + 10 =
    // 12.
    const std::size_t blank = at("password:") + 10;
    struct Case {
        std::size_t cut;
        std::size_t expected;
    };
    // Cuts at 12 and 13 both move to 18, the start of "b", since the blank line and the value
    // belong to the same name. The three cuts inside the Authorization chain all end at "c".
    const std::vector<Case> cases = {
        {at("password:"), at("password:")},  // before the name
        {blank, at("b\n")},                  // after the name
        {at("  V1"), at("b\n")},             // after the blank line
        {at("b\n"), at("b\n")},              // after the value
        {at(":\nBearer"), at("c\n")},        // after "Authorization"
        {at("Bearer"), at("c\n")},           // after its separator alone
        {at("abcdefgh"), at("c\n")},         // after "Bearer"
        {at("d\n"), at("d\n")},              // after a name that no separator follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        EXPECT_EQ(cut_past_name_value(text, 0, c.cut), c.expected);
    }
    // A name before the piece being cut is not looked at; the last line may be the value.
    EXPECT_EQ(cut_past_name_value(text, blank, at("  V1")), at("  V1"));
    const std::string unterminated = "x\npassword:\n  V1";
    // The value line has no line end, so the cut can only move to the end of the text.
    EXPECT_EQ(cut_past_name_value(unterminated, 0, unterminated.find("  V1")), unterminated.size());
}

// Whether cutting `text` at the line start `cut` changes what the rules redact, read as written
// or with its escapes removed (as the privacy plugin is asked).
bool cut_changes_redaction(std::string_view text, std::size_t cut) {
    const RedactionRules rules;
    for (const bool plain : {false, true}) {
        const std::string whole = plain ? strip_ansi(text) : std::string(text);
        // Each half is stripped by itself, as it would be if the pieces were handled apart.
        const std::string before = plain ? strip_ansi(text.substr(0, cut)) : std::string(text.substr(0, cut));
        const std::string after = plain ? strip_ansi(text.substr(cut)) : std::string(text.substr(cut));
        // A harmless cut gives the same text whether the rules see the whole or the two halves. A
        // difference means that a rule needed characters from both sides of the cut.
        if (redact_text(rules, whole) != redact_text(rules, before) + redact_text(rules, after)) return true;
    }
    return false;
}

TEST(NameValueLines, EveryCutThatWouldPartASecretIsMovedAndItsLinesGoTogether) {
    // Every name line before every kind of gap and every next line: wherever a cut between
    // two lines changes what the rules redact, the cut moves and both lines go together.
    const std::vector<std::string> names = {
        "password:", "  password:", "Your API token:", "api_key =", "\"token\":", "Authorization:",
        "Authorization: Bearer", "deploy --token", "aws_secret_access_key:", "password", "\"Authorization\"",
        "pa\u017F\u017Fword:", "\x1b[1;34mpassword\x1b[0m:", "OPENAI_API_KEY=", "client-secret :", "a line of text",
        "\x1b[31m--password\x1b[0m", R"({"log":"password:\n","stream":"stdout"})",
        R"({"level":"info","msg":"Your API token:"})"};
    // The name line already has its line end, so "" puts the next line directly below it, "\n"
    // adds one blank line and "\n  \n" adds two.
    const std::vector<std::string> gaps = {"", "\n", "\n  \n", "\n\u00A0\n", "\n\x1b[0m\n"};
    const std::vector<std::string> nexts = {std::string("  ") + std::string(kValue), "Bearer", ": Hq3Zt8Kw2Lm9",
                                            "= Hq3Zt8Kw2Lm9Px4", "\"Hq3Zt8Kw2Lm9Px4\"", "Bearer Hq3Zt8Kw2Lm9Px4Rv7",
                                            "\x1b[2m  Hq3Zt8Kw2Lm9\x1b[0m", "[INFO] next line", "# comment",
                                            std::string(kValue) + "AbCdEfGhIjKl", ":", "abc: def",
                                            R"({"log":"  Hq3Zt8Kw2Lm9\n","stream":"stdout"})",
                                            R"({"level":"warn","msg":"Hq3Zt8Kw2Lm9Px4"})", R"({"other":"Hq3Zt8Kw2Lm9"})"};
    // The second choice completes chains that run over three lines, such as "Authorization:",
    // "Bearer" and then the value.
    const std::vector<std::string> lasts = {"", std::string(kValue) + "\n"};
    std::size_t moved = 0;
    // 19 names, 5 gaps, 15 next lines and 2 endings make 2,850 texts, each tried at its inner line
    // starts.
    for (const std::string& name : names) {
        for (const std::string& gap : gaps) {
            for (const std::string& next : nexts) {
                for (const std::string& last : lasts) {
                    const std::string text = "first line\n" + name + "\n" + gap + next + "\n" + last;
                    // Visits the start of each line after the first. It relies on the text ending
                    // with a line end: the last find then gives size() - 1 and the loop stops.
                    // Otherwise find would return npos, npos + 1 would wrap to 0, and the loop
                    // would start over.
                    for (std::size_t cut = text.find('\n') + 1; cut < text.size(); cut = text.find('\n', cut) + 1) {
                        if (!cut_changes_redaction(text, cut)) continue;
                        ++moved;
                        SCOPED_TRACE(::testing::Message()
                                     << "cut at " << cut << " of " << ::testing::PrintToString(text));
                        EXPECT_GT(cut_past_name_value(text, 0, cut), cut);
                        const std::string flags = flags_of(text, true);
                        // The number of line ends before the cut is the index of the line that
                        // starts there. A cut right after "first line" gives 1, so flags 0 and 1
                        // are checked. The cut is past at least one line end, so the index less
                        // one stays in range.
                        const auto line_after =
                            static_cast<std::size_t>(std::count(text.begin(), text.begin() + cut, '\n'));
                        EXPECT_EQ(flags[line_after - 1], '1');
                        EXPECT_EQ(flags[line_after], '1');
                        EXPECT_TRUE(holds_name_value_lines(text));
                    }
                }
            }
        }
    }
    EXPECT_GT(moved, 0u);  // the table holds pairs that a cut would part
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// Builds a new pipeline for each call, so nothing learnt from one text can affect the next.
// Callers search the complete written output, not single tokens.
std::string record_json(const std::string& text, PipelineConfig config = {}) {
    CompressionPipeline pipeline(std::move(config), default_plugins());
    return write_compression_output(pipeline.compress(text));
}

std::string with_crlf_line_ends(std::string text) {
    // After the insert `at` points at the new CR and the LF has moved to at + 1, so 2 is needed to
    // get past both. With 1 the same LF would be found again without end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, 1, '\r');
    return text;
}

std::string numbered_lines(std::size_t count, std::string_view tag) {
    std::string text;
    // The index makes the lines of one call differ, and the tag sets the lines of different calls
    // apart.
    for (std::size_t i = 0; i < count; ++i) text += "[" + std::to_string(i) + "] " + std::string(tag) + " step done\n";
    return text;
}

TEST(NameValueRouting, NoCutOfThePipelinePartsANameFromItsValue) {
    // Repeated name lines and value lines (block references), a blank line between them, the
    // paragraph limit between them, on the sequential and the parallel body: the value never
    // reaches the record, while lines without secrets still become references.
    const std::string value(kValue);
    std::string name_repeated;
    std::string value_repeated;
    // In the first text the name line repeats while its value ends in one of ten digits. In the
    // second the name and value lines repeat exactly and the line after them changes with i.
    // Either side of the pair is thus a candidate for a block reference by itself.
    for (int i = 0; i < 40; ++i) {
        name_repeated += "Your API token:\n" + value + std::to_string(i % 10) + "\nRefreshing the access token\n";
        value_repeated += "password:\n  " + value + "\n" + numbered_lines(1, std::to_string(i));
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"name line repeated", numbered_lines(100, "a") + name_repeated},
        {"value line repeated", numbered_lines(100, "a") + value_repeated},
        {"bearer on its own line", numbered_lines(100, "a") + "Authorization:\nBearer\n" + value + "\n" +
                                       "Authorization:\nBearer\n" + value + "\n"},
        {"a blank line between",
         numbered_lines(100, "a") + "password:\n\n  " + value + "\n" + numbered_lines(100, "b")},
        {"the paragraph limit between", numbered_lines(1999, "a") + "password:\n" + value + "\nafter\n"},
        {"CR LF", with_crlf_line_ends(numbered_lines(100, "a") + value_repeated)},
    };
    PipelineConfig parallel;
    // Lowered so that the longer texts here take the parallel body.
    parallel.parallel_threshold = 2048;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            SCOPED_TRACE(config.parallel_threshold);
            const std::string json = record_json(c.text, config);
            EXPECT_EQ(json.find(kCore), std::string::npos);
            // A missing value alone could also mean that the text was lost, so a redaction mark
            // has to be present too.
            EXPECT_TRUE(json.find("[SEC]") != std::string::npos || json.find("[BEARER]") != std::string::npos);
        }
    }
    // A name line that no value follows is still a repeated block.
    EXPECT_NE(record_json(numbered_lines(100, "a") + name_repeated).find("{\"DictRef\":\"$M"), std::string::npos);
}

TEST(NameValueRouting, AShortTextWithANameAndItsValueIsRedactedAsAWhole) {
    // Peeled, its first line would have been redacted on its own.
    const std::string text = "password:\n  " + std::string(kValue) + "\npassword:\n  abcdef\n";
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(text);
    // Stops the test if there is no token, since the next line reads the first one.
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].text, redact_text(RedactionRules(), text));
}

TEST(NameValueRouting, AChunkCutBetweenANameAndItsValueMovesPastTheValue) {
    // The first cut for two workers falls right after a name line; the chunk takes its value.
    const std::string before = numbered_lines(15000, "a");
    const std::string after = numbered_lines(15000, "b");
    const std::string name = "Your API token:\n";
    const std::string value = std::string(kValue) + "\n";
    std::string pad;
    for (std::size_t width = 2; pad.empty(); ++width) {
        const std::size_t total = before.size() + width + name.size() + value.size() + after.size();
        if (before.size() + width + name.size() == total / 2) pad = std::string(width - 1, 'p') + "\n";
    }
    const std::string text = before + pad + name + value + after;
    const std::vector<InputChunk> chunks = split_into_chunks(StreamReader::from_str_borrowed(text), 2);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_TRUE(chunks[0].text.ends_with(name + value));
    // Without the value the cut stays right after the name.
    const std::string alone = before + pad + name + "[INFO] next\n" + after;
    EXPECT_TRUE(split_into_chunks(StreamReader::from_str_borrowed(alone), 2)[0].text.ends_with(name));
}

TEST(NameValueRouting, HostileNameInputsRunInLinearTime) {
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    // The texts are built from a scale so that the same shapes can be timed at different sizes.
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string names;
        for (std::size_t i = 0; i < scale(100000); ++i) names += "Your API token:\n";
        std::string blanks = "password:\n" + std::string(scale(1000000), '\n') + "  " + std::string(kValue) + "\n";
        std::string long_name = std::string(scale(1 << 20), 't') + "token:\n" + std::string(kValue) + "\n";
        std::string bearers;
        for (std::size_t i = 0; i < scale(100000); ++i) bearers += "Authorization:\n";
        bearers += "Bearer\n" + std::string(kValue) + "\n";
        return {{"names", names}, {"blank lines", blanks}, {"a long name", long_name}, {"bearers", bearers}};
    };
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        EXPECT_TRUE(holds_name_value_lines(text));
        // Each text is one chain from its first line to its last: repeated names follow each other
        // as possible values, and blank lines keep the wait. A cut after the first line therefore
        // has to move to the very end.
        EXPECT_EQ(cut_past_name_value(text, 0, text.find('\n') + 1), text.size());
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            EXPECT_EQ(record_json(text, config).find(kCore), std::string::npos);
        }
    });
    // Lines that carry on a wait, a long run of them after it, and with none before them.
    const auto continuations = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines / 2; ++i) text += "Authorization:\n";
        // Cycles through a blank line, "Bearer" and ":". The first two keep the Value wait of the
        // names above, and the first ":" ends it, so the rest of the run has no name before it.
        for (std::size_t i = 0; i < lines; ++i) text += i % 3 == 0 ? "\n" : i % 3 == 1 ? "Bearer\n" : ":\n";
        for (std::size_t i = 0; i < lines / 2; ++i) text += "Bearer\n";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, continuations, [&](const std::string& text) {
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            // Only the time matters here, so any output will do.
            EXPECT_FALSE(record_json(text, config).empty());
        }
    }));
}

}  // namespace
}  // namespace brevora
