#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/redaction/line_prefixes.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/secret_lines.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

TEST(LinePrefixes, ALineRepeatsTheLogPrefixOfAnEarlierLine) {
    struct Case {
        const char* earlier;
        const char* line;
        std::string prefix;  // what `line` repeats
    };
    const std::vector<Case> cases = {
        // The same stretch at the start of both lines, runs of digits of any value or length alike,
        // up to the last byte that ends a word: a service's name and "|", a syslog stamp, host and
        // process, a time stamp and level, a bracketed stamp, a JSON record's first member.
        {"web-1  | password:", "web-1  | Hq3Zt8Kw", "web-1  | "},
        {"Jan 12 10:00:01 host app[7]: password:", "Jan 12 10:00:02 host app[17]:   Hq3Z", "Jan 12 10:00:02 host app[17]: "},
        {"2024-01-12T10:00:01.123Z INFO token:", "2024-01-12T10:00:01.99Z INFO x", "2024-01-12T10:00:01.99Z INFO "},
        {"[2024-01-12 10:00:01] --password", "[2024-01-12 10:00:01] Hq3Z", "[2024-01-12 10:00:01] "},
        {"{\"log\":\"token:\\n\"}", "{\"log\":\"Hq3Z\\n\"}", "{\"log\":\""},
        // A prefix ends between words: the letters that the value shares with the name's line
        // are not part of it.
        {"web-1  | Your token:", "web-1  | Yz8kqLm", "web-1  | "},
        {"app: password:", "app: pass1234", "app: "},
        // Blanks alone, a stretch that ends inside a word, or nothing alike are no prefix.
        {"  password:", "  Hq3Z", ""},
        {"password:", "  Hq3Z", ""},
        {"x password:", "xyz", ""},
        {"", "web-1  | x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(std::string(c.line).substr(0, repeated_line_prefix(c.earlier, c.line)), c.prefix);
    }
    // A shape takes any run of digits for its own; another byte, or a line too short, fails.
    EXPECT_EQ(shape_length("web-12 | x", "web-1 | "), 9u);
    EXPECT_EQ(shape_length("web-a | x", "web-1 | "), std::string_view::npos);
    EXPECT_EQ(shape_length("web", "web-1"), std::string_view::npos);
}

TEST(LinePrefixes, AValueIsJudgedBehindThePrefixItsLineRepeatsFromItsName) {
    struct Case {
        std::string text;
        std::string redacted;
    };
    const std::string value = "Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6";
    const std::vector<Case> cases = {
        {"Jan 12 10:00:01 host app[7]: password:\nJan 12 10:00:01 host app[7]:   " + value + "\nJan 12 done\n",
         "Jan 12 10:00:01 host app[7]: password:\nJan 12 10:00:01 host app[7]:   [SEC]\nJan 12 done\n"},
        {"web-1  | Your API token:\r\n\r\nweb-1  | " + value + "\r\n",
         "web-1  | Your API token:\r\n\r\nweb-1  | [SEC]\r\n"},
        {"[12:00] Authorization: Bearer\n[12:01] " + value + "\n", "[12:00] Authorization: Bearer\n[12:01] [BEARER]\n"},
        {"[12:00] run --token\n[12:01] " + value + "\n", "[12:00] run --token\n[12:01] [SEC]\n"},
        // A secret in the prefix itself is still found there.
        {"AKIAQ7ZXLM2P9RT4VW8N | password:\nAKIAQ7ZXLM2P9RT4VW8N | " + value + "\n",
         "[AWSID] | password:\n[AWSID] | [SEC]\n"},
        // A value line that repeats no prefix of its name's line is read as it stands.
        {"password:\n  " + value + "\n", "password:\n  [SEC]\n"},
        // A line behind another prefix, or of the prefix alone, holds no value: both lines stay.
        {"host: password:\nother: " + value + "\n", "host: password:\nother: " + value + "\n"},
        {"web-1  | password:\nweb-1  |\n", "web-1  | password:\nweb-1  |\n"},
    };
    const RedactionRules rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(redact_text(rules, c.text), c.redacted);
    }
    // Only a repeated prefix is a gap between a name and its value.
    EXPECT_TRUE(name_value_gaps("password:\n  " + value + "\n").gaps.empty());
    const std::string text = "a\nweb-1 | token:\nweb-1 | x\n";
    const std::vector<ByteRange> prefixes = name_value_gaps(text).gaps;
    ASSERT_EQ(prefixes.size(), 1u);
    EXPECT_EQ(text.substr(prefixes[0].from, prefixes[0].to - prefixes[0].from), "web-1 | ");
}

TEST(LinePrefixes, AValueLineBehindAPrefixCarriesOnWithItsName) {
    // A value behind the prefix of its name's line carries on with a wait for a value, not for a
    // separator; without the name's prefix, or with blanks alone behind it, it does not.
    EXPECT_FALSE(continues_name(NameWait::Value, "[2024-01-12] Hq3Z"));
    EXPECT_TRUE(continues_name_after(NameWait::Value, "[2024-01-12] token:", "[2024-01-12] Hq3Z"));
    EXPECT_FALSE(continues_name_after(NameWait::Value, "[2024-01-12] token:", "[2024-01-12]   "));
    EXPECT_FALSE(continues_name_after(NameWait::Value, "token:", "[2024-01-12] Hq3Z"));
    EXPECT_FALSE(continues_name_after(NameWait::Separator, "[x] token", "[x] Hq3Z"));
    // A cut right after the name line goes past the value line.
    const std::string text = "[1] a\n[2] token:\n[3] Hq3Zt8Kw2Lm9\n[4] b\n";
    EXPECT_EQ(cut_past_name_value(text, 0, text.find("[3]")), text.find("[4]"));
}

TEST(LinePrefixes, TheStringMembersOfAJsonRecordAreReadAtAnyDepth) {
    struct Case {
        std::string line;
        std::string members;  // "key=content;" for each
    };
    const std::vector<Case> cases = {
        // Each member whose value is a string, as written, escapes kept, nested objects and blanks
        // around the separators included; values of other types and strings in lists are skipped.
        {R"({"log":"ready\n","stream":"stdout","time":"2024-05-01T10:00:01Z"})",
         R"(log=ready\n;stream=stdout;time=2024-05-01T10:00:01Z;)"},
        {R"(  { "a" : "x" , "n": 1, "o": {"b": "y", "l": ["s", "t"]}, "c": "z" }  )", "a=x;b=y;c=z;"},
        {R"({"q":"say \"hi\": \\","k\"2":"v"})", R"(q=say \"hi\": \\;k\"2=v;)"},
        {R"({"a":"","b":true})", "a=;"},
        // No record on the line gives no member; a string that is not closed ends the reading
        // after the members before it.
        {R"(x {"a":"b"})", ""},
        {R"({"a":"b")", ""},
        {R"(["a","b"])", ""},
        {R"({"a":"b","c":"d})", "a=b;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string members;
        RecordStrings strings(c.line);
        while (const std::optional<RecordString> member = strings.next()) {
            members += std::string(member->key) + "=" + std::string(member->content) + ";";
        }
        EXPECT_EQ(members, c.members);
    }
    // The first member of a key is found, at any depth; a key whose value is no string is not.
    EXPECT_EQ(record_string(R"({"a":{"msg":"x"},"msg":"y"})", "msg")->content, "x");
    EXPECT_FALSE(record_string(R"({"msg":1})", "msg"));
}

// A record of a container's JSON log file, with `message` as its line of output.
std::string docker_record(const std::string& message, int second) {
    return R"({"log":")" + message + R"(\n","stream":"stdout","time":"2024-05-01T10:00:0)" + std::to_string(second) +
           R"(.000Z"})";
}

TEST(LinePrefixes, AValueInTheNextJsonRecordIsJudgedRightAfterItsName) {
    struct Case {
        std::string text;
        std::string redacted;
    };
    const std::string value = "Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6";
    const std::vector<Case> cases = {
        // The value at the start of the same member's string in the next record, behind blanks,
        // blank lines and CR LF line ends.
        {docker_record("password:", 1) + "\n" + docker_record("  " + value, 2) + "\n",
         docker_record("password:", 1) + "\n" + docker_record("  [SEC]", 2) + "\n"},
        {docker_record("Your API token:", 1) + "\r\n\r\n" + docker_record(value, 2) + "\r\n",
         docker_record("Your API token:", 1) + "\r\n\r\n" + docker_record("[SEC]", 2) + "\r\n"},
        // Other members differ; the value ends at the first escaped line end of its string.
        {R"({"t":1,"level":"info","msg":"Authorization: Bearer\r\n"})"
         "\n"
         R"({"t":2,"level":"warn","msg":")" + value + R"(\r\nnext line"})",
         R"({"t":1,"level":"info","msg":"Authorization: Bearer\r\n"})"
         "\n"
         R"({"t":2,"level":"warn","msg":"[BEARER]\r\nnext line"})"},
        {R"({"msg":"run --token"})"
         "\n"
         R"({"msg":")" + value + R"( - expires soon"})",
         R"({"msg":"run --token"})"
         "\n"
         R"({"msg":"[SEC] - expires soon"})"},
        // Secrets in the other members of both records are still found there.
        {R"({"msg":"password:","auth":"token=Hq3Zt8Kw2Lm9"})"
         "\n"
         R"({"api_key":"AbCdEfGh12345678","msg":")" + value + R"("})",
         R"({"msg":"password:","auth":"token=[SEC]"})"
         "\n"
         R"({"api_key":"[SEC]","msg":"[SEC]"})"},
        // Colour codes written as JSON escapes around the name and the value stay as written.
        {docker_record(R"(\u001b[1mpassword:\u001b[0m)", 1) + "\n" + docker_record("  " + value, 2) + "\n",
         docker_record(R"(\u001b[1mpassword:\u001b[0m)", 1) + "\n" + docker_record("  [SEC]", 2) + "\n"},
        {docker_record(R"(\u001B[33mpassword\u001B[0m:)", 1) + "\n" +
             docker_record(R"(\u001B[32m)" + value + R"(\u001B[0m)", 2) + "\n",
         docker_record(R"(\u001B[33mpassword\u001B[0m:)", 1) + "\n" +
             docker_record(R"(\u001B[32m[SEC]\u001B[0m)", 2) + "\n"},
        {R"({"msg":"Your API token:\u001b[0m "})"
         "\n"
         R"({"msg":" \u001b[1;32m)" + value + R"(\u001b[0m done"})",
         R"({"msg":"Your API token:\u001b[0m "})"
         "\n"
         R"({"msg":" \u001b[1;32m[SEC]\u001b[0m done"})"},
        // A value in quotes escaped as a JSON string writes them.
        {R"({"msg":"Your API token:"})"
         "\n"
         R"({"msg":"\")" + value + R"(\""})",
         R"({"msg":"Your API token:"})"
         "\n"
         R"({"msg":"\"[SEC]\""})"},
        // Every member that ends with a name pairs with its own key's string, in any order; a
        // member that ends with no name ("b") leaves its key's string as written.
        {R"({"a":"password:","b":"x","c":"Your token:","d":"--secret"})"
         "\n"
         R"({"d":"Hq3Zt8Kw0003","c":"Hq3Zt8Kw0002 ok","b":"Hq3Zt8Kw0009","a":"Hq3Zt8Kw0001"})",
         R"({"a":"password:","b":"x","c":"Your token:","d":"--secret"})"
         "\n"
         R"({"d":"[SEC]","c":"[SEC] ok","b":"Hq3Zt8Kw0009","a":"[SEC]"})"},
        // A value in a string of another key, or on a line that is no record, is no value of the
        // name: it stays.
        {R"({"msg":"password:"})"
         "\n"
         R"({"other":")" + value + R"("})",
         R"({"msg":"password:"})"
         "\n"
         R"({"other":")" + value + R"("})"},
        {R"({"msg":"password:"})"
         "\n  " + value + "\n",
         R"({"msg":"password:"})"
         "\n  " + value + "\n"},
    };
    const RedactionRules rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(redact_text(rules, c.text), c.redacted);
    }
    // The gaps are the rest of the name's record, the members before the value's string and the
    // escaped line end that closes it.
    const std::string text = "a\n" + docker_record("password:", 1) + "\n" + docker_record("  x", 2) + "\n";
    std::string blanked = text;
    for (const ByteRange gap : name_value_gaps(text).gaps) blanked.replace(gap.from, gap.to - gap.from, gap.to - gap.from, '.');
    EXPECT_EQ(blanked, "a\n{\"log\":\"password:" + std::string(docker_record("", 1).size() - 8, '.') + "\n" +
                           std::string(8, '.') + "  x.." + R"(","stream":"stdout","time":"2024-05-01T10:00:02.000Z"})" +
                           "\n");
}

TEST(LinePrefixes, AJsonRecordCarriesOnWithTheNameThatEndsTheRecordBeforeIt) {
    // A record carries on when the same member's string begins with what may begin a value,
    // colour codes (as written or spelt in JSON escapes) aside; blanks alone, another key or a line
    // that is no record do not.
    const std::string name = docker_record("password:", 1);
    EXPECT_TRUE(continues_name_after(NameWait::Record, name, docker_record("  Hq3Z", 2)));
    EXPECT_TRUE(continues_name_after(NameWait::Record, "\x1b[2m" + name + "\x1b[0m", docker_record("Hq3Z", 2)));
    EXPECT_FALSE(continues_name_after(NameWait::Record, name, docker_record("  ", 2)));
    EXPECT_FALSE(continues_name_after(NameWait::Record, name, R"({"msg":"Hq3Z"})"));
    EXPECT_FALSE(continues_name_after(NameWait::Record, name, "  Hq3Z"));
    EXPECT_TRUE(continues_name_after(NameWait::Record, name, docker_record(R"(\u001b[32mHq3Z)", 2)));
    EXPECT_FALSE(continues_name_after(NameWait::Record, name, docker_record(R"(\u001b[32m  \u001b[0m)", 2)));
    // A later member of the record may be the one that pairs.
    EXPECT_TRUE(continues_name_after(NameWait::Record, R"({"a":"password:","b":"token:"})", R"({"b":"Hq3Z"})"));
    // A cut right after the name's record goes past the value's.
    const std::string text = "[1] a\n" + name + "\n" + docker_record("Hq3Zt8Kw2Lm9", 2) + "\n[4] b\n";
    EXPECT_EQ(cut_past_name_value(text, 0, text.find(R"({"log":"Hq3Z)")), text.find("[4]"));
    // A text holds such a pair only where the next record carries on.
    EXPECT_TRUE(holds_name_value_lines(text));
    EXPECT_FALSE(holds_name_value_lines(name + "\n" + R"({"msg":"Hq3Z"})" + "\n"));
}

std::string record_json(const std::string& text) {
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    return write_compression_output(pipeline.compress(text));
}

TEST(LinePrefixes, AShortTextWithAPrefixedKeyBlockIsNotPeeledApart) {
    // Key lines behind the prefix of their BEGIN line make a short text one whose lines hold a
    // secret together, so the record holds none of the key; a BEGIN line alone, or a whole key on
    // one line, does not.
    const std::string key(64, '0');
    const std::string text = "web-1  | -----BEGIN RSA PRIVATE KEY-----\r\nweb-1  | " + key +
                             "\r\nweb-1  | -----BEGIN RSA PRIVATE KEY-----\r\nweb-1  | " + key +
                             "\r\nsection_end:1714557605:step_script\r\n[Pipeline] {\r\n";
    EXPECT_TRUE(holds_private_key_lines(text));
    EXPECT_TRUE(holds_secret_line_groups(text));
    EXPECT_FALSE(holds_private_key_lines("web-1  | -----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_FALSE(holds_private_key_lines("-----BEGIN PRIVATE KEY----- MIIE -----END PRIVATE KEY-----\nnext\n"));
    EXPECT_EQ(record_json(text).find(key.substr(0, 8)), std::string::npos);
}

TEST(LinePrefixes, RecordStringsInEscapesReadOnceInACallGiveWhatAFreshReadingGives) {
    // Names and values in colour codes written as JSON escapes, a dozen distinct strings of each
    // in turn (more than a call keeps), some names with no value after them.
    std::string text;
    for (int i = 0; i < 60; ++i) {
        const std::string colour = std::to_string(30 + i % 12);
        text += docker_record(R"(\u001b[)" + colour + R"(mpassword:\u001b[0m)", i % 60) + "\n";
        if (i % 5 != 4) text += docker_record(R"(\u001b[)" + colour + "mHq3Zt8Kw" + std::to_string(i % 12) + R"(\u001b[0m)", i % 60) + "\n";
    }
    const auto gaps_and_forms = [&] {
        std::vector<std::string> found;
        const NameValueGaps gaps = name_value_gaps(text);
        for (const ByteRange gap : gaps.gaps) found.push_back(std::to_string(gap.from) + "-" + std::to_string(gap.to));
        for (const TextForm& form : gaps.later_pairs) found.push_back(form.text());
        return found;
    };
    const std::vector<std::string> fresh = gaps_and_forms();
    EXPECT_GT(fresh.size(), 48u);
    {
        const RedactionMemo::Scope scope;
        EXPECT_EQ(gaps_and_forms(), fresh);
        EXPECT_EQ(gaps_and_forms(), fresh);
    }
    EXPECT_EQ(gaps_and_forms(), fresh);
}

TEST(LinePrefixes, AnswersKeptInACallAreThoseOfTheBytesAskedAbout) {
    // Each line is written over the last in one buffer, so that lines of one length stand at one
    // place: an answer kept for the bytes asked about before must not be given for others.
    const std::vector<std::string> lines = {"password:", "passwordX", "  hunter2", "         ", "api_key= ",
                                            "password:", "Bearer xy", "\x1b[1mtoken:"};
    const std::vector<NameWait> befores = {NameWait::None, NameWait::Record, NameWait::Value, NameWait::Separator};
    const auto answers = [&] {
        std::vector<int> found;
        std::string line;
        line.reserve(64);
        for (const NameWait before : befores) {
            for (const std::string& text : lines) found.push_back(static_cast<int>(name_wait_after(before, line.assign(text))));
            for (const std::string& text : lines) found.push_back(continues_name_after(before, "web-1 | token:", line.assign(text)));
            for (const std::string& text : lines) found.push_back(continues_name_after(before, line.assign(text), "web-1 | hunter2"));
        }
        return found;
    };
    const std::vector<int> fresh = answers();
    const RedactionMemo::Scope scope;
    EXPECT_EQ(answers(), fresh);
    EXPECT_EQ(answers(), fresh);
}

TEST(LinePrefixes, HostilePrefixedLinesPassInLinearTime) {
    // 10^5 prefixed name lines, 10^4 prefixed BEGIN lines, 10^5 JSON records that each end with a
    // name, and one record of 10 MB before its value: each finishes and leaks nothing.
    std::string names;
    for (int i = 0; i < 100000; ++i) names += "Jan 12 10:00:" + std::to_string(i % 60) + " host app[" + std::to_string(i) + "]: password:\n";
    std::string begins;
    for (int i = 0; i < 10000; ++i) begins += "web-" + std::to_string(i) + "  | -----BEGIN RSA PRIVATE KEY-----\n";
    begins += "web-1  | Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6==\n";
    const RedactionRules rules;
    EXPECT_EQ(name_value_gaps(names).gaps.size(), 0u);
    // A name is no value of the name before it: no gap, nothing redacted.
    EXPECT_EQ(redact_text(rules, names), names);
    EXPECT_EQ(record_json(names).find("host app[7]: [SEC]"), std::string::npos);
    EXPECT_EQ(record_json(begins).find("Hq3Zt8Kw2Lm9"), std::string::npos);
    // JSON records that each end with a name, each paired with the next, and one record of 10 MB.
    std::string records;
    for (int i = 0; i < 100000; ++i) records += docker_record("password:", i % 10) + "\n";
    std::string long_record = R"({"msg":")";
    for (int i = 0; i < 1000000; ++i) long_record += R"(w\"rd \\ )";
    long_record += std::string("password:\"}\n") + R"({"msg":"Hq3Zt8Kw2Lm9Px4Rv"})" + "\n";
    // The gaps of the pairs: each record's rest after its name but the last one's, each record's
    // members before its string but the first one's, and the last record's escaped line end (the
    // others' lie in the rest after their names). No string is a value, since each ends with a
    // name of its own: nothing is redacted.
    EXPECT_EQ(name_value_gaps(records).gaps.size(), 2u * 100000 - 1);
    EXPECT_EQ(redact_text(rules, records), records);
    EXPECT_EQ(record_json(long_record).find("Hq3Zt8Kw2Lm9Px4Rv"), std::string::npos);
}

}  // namespace
}  // namespace brevora
