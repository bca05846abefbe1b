// The cheap first looks of the plugins' claims skip only what the full look cannot match: on every
// line of every fixture (of the plugin's own tool and of every other), as written and with a
// carriage return left at its end, a line the first look rules out gets what the full look gives;
// a count made in one pass over a text equals the count of each word's own search.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/yaml/yaml_reader.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/db_log_plugin/db_line_records.hpp"
#include "plugins/gcc_log_plugin/binutils_block.hpp"
#include "plugins/gcc_log_plugin/gcc_log_detection.hpp"
#include "plugins/gcc_log_plugin/nm_size_ar.hpp"
#include "plugins/gcc_log_plugin/objdump_readelf.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/rust_go_plugin/rust_go_line_signs.hpp"
#include "plugins/vcs_plugin/vcs_output_probes.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"
#include "plugins/web_log_plugin/access_line_patterns.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"
#include "plugins/yaml_plugin/yaml_document_shape.hpp"

namespace brevora {
namespace {

// Every line of every fixture, once as written and once with a carriage return at its end, and
// hand-made lines of each form indented by white space of several kinds.
const std::vector<std::string>& fixture_lines() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const std::filesystem::path& file : testing_support::all_fixture_files()) {
            const std::string text = testing_support::read_file_bytes(file);
            for (const std::string_view line : lines(text)) {
                out.emplace_back(line);
                out.emplace_back(std::string(line) + "\r");
            }
        }
        for (const std::string_view indent : {"", " ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\v"}) {
            for (const std::string_view form :
                 {"Compiling app v0.1.0 (/src/app)", "Finished dev [unoptimized] target(s) in 0.82s", "..F.",
                  "--> src/main.rs:4:18", "/usr/local/go/src/runtime/panic.go:914 +0x1f3", "=== RUN   TestA",
                  "test result: ok. 3 passed; 0 failed", "error: unexpected argument '--x' found"}) {
                out.push_back(std::string(indent) + std::string(form));
            }
        }
        return out;
    }();
    return all;
}

TEST(ClaimPrefilters, RustGoLineSignsOfLinesRuledOutAreThoseOfTheirPhrases) {
    std::size_t ruled_out = 0;
    std::size_t signed_lines = 0;
    for (const std::string& line : fixture_lines()) {
        for (const std::string_view parts_text : {std::string_view(line), std::string_view("xpected lt:")}) {
            const PhraseParts parts(parts_text);
            const LineSigns full = line_signs(line, parts);
            if (full.kinds != 0) ++signed_lines;
            if (may_open_with_sign(line)) continue;
            ++ruled_out;
            const LineSigns phrases = phrase_signs(line, parts);
            EXPECT_EQ(full.score, phrases.score) << line;
            EXPECT_EQ(full.kinds, phrases.kinds) << line;
        }
    }
    // The first look rules out most lines, and the fixtures hold lines with signs.
    EXPECT_GT(ruled_out, fixture_lines().size() / 2);
    EXPECT_GT(signed_lines, 100u);
}

// The two phrase parts found in one pass are those that a search for each finds: parts alone,
// cut, glued to their neighbours, and across the steps of sixteen bytes.
TEST(ClaimPrefilters, RustGoPhrasePartsOfOnePassAreThoseOfTheirSearches) {
    const std::vector<std::string> pieces = {"xpected", "xpecte", "lt:", "lt", "l", "t:", ":", "x", "unexpected argument",
                                             " test result:", "a", "    ", "\n", "\xC3\xA9", "lx:", "xpectedlt:"};
    std::mt19937 random(60);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = random() % 12; n > 0; --n) text += pieces[random() % pieces.size()];
        const PhraseParts parts(text);
        ASSERT_EQ(parts.unexpected, contains(text, "xpected")) << text;
        ASSERT_EQ(parts.test_result, contains(text, "lt:")) << text;
    }
    for (std::size_t before = 0; before < 40; ++before) {
        for (const std::string_view part : {"xpected", "lt:"}) {
            const std::string text = std::string(before, 'l') + std::string(part) + std::string(before % 7, 'x');
            const PhraseParts parts(text);
            ASSERT_EQ(parts.unexpected, contains(text, "xpected")) << text;
            ASSERT_EQ(parts.test_result, contains(text, "lt:")) << text;
        }
    }
}

// The key and colon that open a line, read by hand, end where the pattern of a key line ends its
// match, on every fixture line trimmed at its start as the YAML claim reads it.
TEST(ClaimPrefilters, YamlKeyColonEndsWhereTheKeyLinePatternEnds) {
    const Regex key_line(R"(^[a-zA-Z0-9_-]+\s*:)");
    std::size_t keys = 0;
    for (const std::string& line : fixture_lines()) {
        for (const std::string_view rest : {std::string_view(line), trim_start(line)}) {
            const std::optional<RegexMatch> match = key_line.find(rest);
            const std::optional<std::size_t> end = key_colon_end(rest);
            ASSERT_EQ(match.has_value(), end.has_value()) << line;
            if (match) {
                EXPECT_EQ(match->end, *end) << line;
            }
            keys += end.has_value();
        }
    }
    for (const std::string_view rest : {"key \xC2\xA0\t: v", "key\xE3\x80\x80:", "key\x0B:", "key\x1C:", "-:", "k -:x", "key"}) {
        const std::optional<RegexMatch> match = key_line.find(rest);
        ASSERT_EQ(match.has_value(), key_colon_end(rest).has_value()) << rest;
        if (match) {
            EXPECT_EQ(match->end, *key_colon_end(rest)) << rest;
        }
    }
    EXPECT_GT(keys, 1000u);
}

// A JSON line is read in the scope of provider members only when it names one, and it is so
// read wherever it names one: in members spelt with escapes, in a monitored resource and in an
// OCI identifier of any case; a name of another case is no member.
TEST(ClaimPrefilters, CloudJsonLinesNamingAProviderMemberAreRead) {
    const auto reads = [](std::string_view line) {
        return parse_json_record(line, JsonRecordScope::ProviderMembers).has_value();
    };
    for (const std::string_view line :
         {R"({"logGroup":"g","message":"m"})", R"({"log\u0047roup":"g","message":"m"})", R"({"\u0074extPayload":"m"})",
          R"( {"insertId":"1","jsonPayload":{"message":"m"}} )", R"({"resource":{"type":"gce_instance"},"message":"m"})",
          R"({"source":"OCID1.instance.oc1.x","message":"m"})", R"({"type":"x.OracleCloud.com","message":"m"})",
          R"({"source":"\u006fcid1.instance","message":"m"})", R"({"RayID":"7a","ClientRequestURI":"/x","message":"m"})"}) {
        EXPECT_TRUE(reads(line)) << line;
    }
    for (const std::string_view line :
         {R"({"LOGGROUP":"g","message":"m"})", R"({"level":"info","message":"m"})", R"({"resource":"r","message":"m"})",
          R"({"topic":"t","message":"m"})", R"({"source":"ocid2.x","message":"m"})", R"(logGroup "logGroup" text)"}) {
        EXPECT_FALSE(reads(line)) << line;
    }
    EXPECT_TRUE(parse_json_record(R"({"level":"info","message":"m"})", JsonRecordScope::AnyMessage).has_value());
}

// The database log claim reads a line as one of its records exactly where the compressor makes
// one: on every fixture line and on MongoDB lines whose member names are spelt with JSON escapes,
// other programs' JSON lines, and lines of each text form.
TEST(ClaimPrefilters, DbLinesClaimedAreThoseThatMakeRecords) {
    std::vector<std::string> lines_to_test = fixture_lines();
    for (const std::string_view line :
         {R"({"t":{"$date":"2024-01-01T00:00:00Z"},"s":"I","c":"NETWORK","ctx":"conn1","msg":"Connection ended"})",
          R"({"t":1,"s":"W","c":"QUERY","\u006dsg":"slow query"})", R"({"t":1,"s":"W","c":"QUERY","m\u0073g":"x"})",
          R"(  {"t":1,"s":"E","c":"REPL","msg":"down"}  )", R"({"t":1,"s":"I","c":"X","mess":"no msg"})",
          R"({"level":"info","msg":"started"})", R"({"level":"info","message":"started"})", R"({"msg": 5, "t":1,"s":"I","c":"X"})",
          R"({"t":1,"s":"I","c":"X","msg":"cut)", R"(x "ctx":"conn1" then "msg":"text form")",
          R"({"ctx":"conn2","msg":"not closed")", "2024-01-01 10:00:00.123 UTC [42] LOG:  duration: 1.5 ms  statement: SELECT 1",
          "2024-01-01 10:00:00.123 UTC [42] ERROR:  relation missing", "2024-01-01T10:00:00.123456Z 7 [Warning] slow",
          "1234:M 01 Jan 2024 10:00:00.123 * Ready to accept connections", "{1234:M 01 Jan 2024 10:00:00.123 * Ready}"}) {
        lines_to_test.emplace_back(line);
    }
    std::size_t records = 0;
    for (const std::string& line : lines_to_test) {
        const bool made = compact_db_line(line).has_value();
        EXPECT_EQ(is_db_line(line), made) << line;
        records += made;
    }
    EXPECT_GT(records, 20u);
}

// A text whose first line opens a plain scalar that is no key never reads as a mapping or a
// sequence, whatever follows: every fixture line the look accepts, followed by lines that would
// make a mapping or a sequence of a key line (LF and CR LF). Lines that may open a key, an item,
// a marker, a quoted scalar or a flow collection are not accepted.
TEST(ClaimPrefilters, YamlTextsOpeningWithAPlainScalarHoldNoMappingOrSequence) {
    constexpr std::string_view kTails[] = {"\nkey: v\nother: w\n", "\n- a\n- b\n", "\n  nested: v\n  more: w",
                                           "\n: v\n", "\n? k\n: v\n", "\n---\nk: v\n", "\r\nk: v\r\nl: w\r\n",
                                           "\n  - a\n", "\n{a: b}\n", "\n# note\nk: |\n  block\n"};
    std::vector<std::string> firsts = fixture_lines();
    for (const std::string_view line : {"$ git log --stat -4", "git log", "http://host:80/x", "a:b", "a [b, c]", "a {b",
                                        "x # c: d", "a - b", "a ? b", "a\xC2\xA0: b", "a\xE2\x80\xA8" "b: c", "a\xC2\x85" "- b"}) {
        firsts.emplace_back(line);
    }
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        if (!opens_with_plain_scalar(firsts[i])) continue;
        ++accepted;
        for (const std::size_t k : {i % std::size(kTails), (i / 3 + 1) % std::size(kTails)}) {
            const std::string text = firsts[i] + std::string(kTails[k]);
            if (!opens_with_plain_scalar(text)) continue;  // a carriage return left inside the line
            const std::optional<YamlValue> value = parse_yaml(text);
            EXPECT_FALSE(value && (value->type() == YamlValue::Type::Mapping || value->type() == YamlValue::Type::Sequence))
                << text;
        }
    }
    EXPECT_GT(accepted, fixture_lines().size() / 4);
    for (const std::string_view text : {"key: v\nk: w", "key:\nk: w", "key:\r\nk: w", "a b:\tc", "a\rb: c", "a:", "- a",
                                        "'q' x", "\"q\" x", "? k", "--- x", "%YAML 1.2", "&a x", "*a", "!t x", "[a]",
                                        "{a: b}", "| x", "> x", "", "\nkey: v", " key: v", "\xEF\xBB\xBFkey: v"}) {
        EXPECT_FALSE(opens_with_plain_scalar(text)) << text;
    }
}

// The object-listing scan tests a line for a kind only where its first byte may open one of the
// kind's lines: on every fixture line and on each listing form opened by other bytes, a line
// written three times gives the signs that the kinds' own tests give the line.
TEST(ClaimPrefilters, BinutilsSignsOfALineAreThoseOfItsKindsTests) {
    std::vector<std::string> lines_to_test = fixture_lines();
    for (const std::string_view indent : {"", " ", "\t", "\xC2\xA0", "\xE3\x80\x80", "                "}) {
        for (const std::string_view form :
             {"0000000000001139 <main>:", "1139:\t55                   \tpush   %rbp", "  4004d6:\t48 89 e5 \tmov %rsp,%rbp",
              "0000000000000000 l    df *ABS*\t0000000000000000 tiny.c", "0000000000001139 T main", "U printf",
              "   text\t   data\t    bss\t    dec\t    hex\tfilename", "   1234\t    567\t      8\t   1809\t    711\ta.out",
              "Sections:", "Idx Name          Size      VMA", "The .text sections are:", "Section Headers:",
              "[Nr] Name              Type", "Disassembly of section .text:", "a - tiny.o", "AB12 l x 00 y z", "\xD9\xA1\xD9\xA2 1 2 3 ff a"}) {
            lines_to_test.push_back(std::string(indent) + std::string(form));
        }
    }
    std::size_t signed_lines = 0;
    for (const std::string& line : lines_to_test) {
        const std::string thrice = line + "\n" + line + "\n" + line;
        const BinutilsSigns signs = scan_binutils_signs(thrice);
        const auto three_if = [](bool passes) { return passes ? std::size_t{3} : std::size_t{0}; };
        const std::string_view trimmed = trim(line);
        EXPECT_EQ(signs.objdump_symbol_run, three_if(parse_objdump_symbol_row(line).has_value())) << line;
        EXPECT_EQ(signs.nm_symbol_run, three_if(is_nm_symbol_line(line))) << line;
        EXPECT_EQ(signs.size_header_lines, three_if(is_size_header_line(line))) << line;
        EXPECT_EQ(signs.section_header_lines, three_if(is_section_table_header_line(line))) << line;
        EXPECT_EQ(signs.size_rows, three_if(is_size_row_line(line))) << line;
        EXPECT_EQ(signs.objdump_disasm_block, is_disasm_section_line(trimmed) || is_disasm_function_label(trimmed) ||
                                                  is_objdump_instruction_with_bytes(line))
            << line;
        EXPECT_EQ(scan_binutils_signs("ar rcs libx.a\n" + line).ar_create_block, is_ar_add_line(trimmed)) << line;
        signed_lines += signs.objdump_symbol_run + signs.nm_symbol_run + signs.size_header_lines +
                        signs.section_header_lines + signs.size_rows > 0;
    }
    EXPECT_GT(signed_lines, 100u);
}

// The looks before the archive member and progress marker patterns rule out only what the
// patterns cannot match: every fixture line and hand-made near misses, trimmed for the member
// names, with digits and white space beyond ASCII beside the "%".
TEST(ClaimPrefilters, ArMembersAndProgressMarkersAreThoseOfThePatterns) {
    const Regex member(R"(^[A-Za-z0-9_$][A-Za-z0-9_.$@/-]*\.(?:o|obj|a|c|cc|cpp|s|lib)$)");
    const Regex progress(R"((?:^|\]\s*)\[\s*\d+%\s*\])");
    std::vector<std::string> texts = fixture_lines();
    for (const std::string_view form :
         {"tiny.o", "lib/x-1.2@v$.cpp", "$a.s", "a.b.c", "x.obj", "x.lib", "x.cpp.o", ".o", "a..o", "_.a", "a b.o",
          "a.O", "a.cxx", "a.o ", "a\xC2\xA0" "b.o", "[ 50%] Built target x", "[100%]", "[\t7%\v]", "x] [ 9% ]",
          "[\xD9\xA3%]", "[ 5%\xC2\xA0]", "[ 5%\xE3\x80\x80 ]", "100% done", "[50 %]", "[5%x]", "%]", "[%]",
          "5%\n]", "]\n[3%]", "a [ 5%]", "50%50%]"}) {
        texts.emplace_back(form);
    }
    std::size_t members = 0;
    std::size_t markers = 0;
    for (const std::string& text : texts) {
        const std::string_view trimmed = trim(text);
        members += member.is_match(trimmed);
        EXPECT_EQ(is_ar_member_file(trimmed), member.is_match(trimmed)) << text;
        markers += progress.is_match(text);
        EXPECT_EQ(has_progress_marker(text), progress.is_match(text)) << text;
    }
    EXPECT_GT(members, 10u);
    EXPECT_GT(markers, 10u);
}

// An instruction line's address, read by hand before its pattern, rules out no line the pattern
// matches: such a line with a word after its address and bytes is read as an instruction.
TEST(ClaimPrefilters, ObjdumpInstructionAddressesAreThoseOfThePattern) {
    const Regex instruction(R"(^\s+[0-9a-f]{1,8}:[ \t])");
    std::vector<std::string> lines_to_test = fixture_lines();
    for (const std::string_view indent : {" ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\v"}) {
        for (const std::string_view form : {"1139:\tpush", "4004d6: 48 89 e5 mov", "123456789: x y", "abc:\tret",
                                            "ABC: x", "a: ", "f:\t", "1:x y"}) {
            lines_to_test.push_back(std::string(indent) + std::string(form));
        }
    }
    std::size_t matched = 0;
    for (const std::string& line : lines_to_test) {
        if (!instruction.is_match(line)) continue;
        ++matched;
        const std::vector<std::string_view> words = split_whitespace(line);
        const bool has_instruction =
            std::any_of(words.begin() + 1, words.end(), [](std::string_view word) { return !is_machine_byte_token(word); });
        EXPECT_EQ(parse_objdump_disasm_instruction(line).has_value(), has_instruction) << line;
    }
    EXPECT_GT(matched, 20u);
}

// A CSV header names its columns as its cells do once split: the one look for the first letters
// of the column words, before the split, rules out only lines whose cells name none of them (in
// any case, with quotes inside them, across the sixteen bytes a step of the look reads).
TEST(ClaimPrefilters, CsvHeadersAreThoseOfTheirSplitCells) {
    const auto by_cells = [](std::string_view line) -> std::optional<CsvHeader> {
        const std::string_view start = trim_start(line);
        if (start.starts_with('{') || start.starts_with('[') || !contains(line, ',')) return std::nullopt;
        CsvHeader names = split_csv_line(line);
        for (std::string& name : names) make_ascii_lower(name);
        const auto any = [&](std::string_view part) {
            return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return contains(name, part); });
        };
        if (names.size() < 2 || !(any("message") || (any("status") && (any("method") || any("request"))))) {
            return std::nullopt;
        }
        return names;
    };
    const std::vector<std::string> pieces = {"Message", "me\"ssage", "STATUS", "sta\"\"tus", "method", "Re\"quest", "request",
                                             ",", "\"", "m", "s", "r", "es", " ", "{", "\xc3\xa9", "timestamp,level"};
    std::mt19937 random(61);
    int headers = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string line = testing_support::random_pieces(pieces, 10, random);
        const std::optional<CsvHeader> expected = by_cells(line);
        ASSERT_EQ(csv_header(line), expected) << line;
        headers += expected.has_value() ? 1 : 0;
    }
    EXPECT_GT(headers, 300);  // the draws reach both answers
}

// The web log claim asks whether a line reads as a record without making the record: on every
// fixture line, with no header, a CSV header and a W3C header in force, the answer is whether
// the reader makes one; a line's CSV cells are counted as many as it splits into.
TEST(ClaimPrefilters, WebLogLinesReadAsRecordsAreThoseTheReaderMakes) {
    const AccessLinePatterns& patterns = access_line_patterns();
    const std::optional<CsvHeader> csv = csv_header("timestamp,ip,method,path,status,message");
    const std::optional<W3cFields> w3c = w3c_header("#Fields: date time c-ip cs-method cs-uri-stem sc-status");
    ASSERT_TRUE(csv && w3c);
    std::vector<std::string> lines_to_test = fixture_lines();
    for (const std::string_view line :
         {R"(2024-05-01T10:11:12Z,web,"GET /a HTTP/1.1" 200)", R"(2024-05-01T10:11:12Z app/web 1.2.3.4 - - [x] "GET / HTTP/1.1" 200 5)",
          R"(\u0661\u0662\u0663\u0664-05-01T10:11:12Z s 1.2.3.4 - - [x] "GET / HTTP/1.1" 200 5)",
          "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4-05-01T10:11:12Z s m", "1.2.3.4\xE3\x80\x80- - [x] \"GET / HTTP/1.1\" 200 5",
          "::1 - - [x] \"GET / HTTP/1.1\" 200 5", "1.2.3.4/- - [x] \"GET / HTTP/1.1\" 200 5",
          R"({"message":"1.2.3.4 - - [x] \"GET / HTTP/1.1\" 200 5"})", R"({"method":"GET","status":200})",
          R"({"httpRequest":{"status":200}})", R"({"msg":"\u0022"})"}) {
        lines_to_test.emplace_back(line);
    }
    std::size_t records = 0;
    for (const std::string& line : lines_to_test) {
        EXPECT_EQ(csv_cell_count(line), split_csv_line(line).size()) << line;
        for (const auto& [csv_in_force, w3c_in_force] :
             {std::pair{std::optional<CsvHeader>{}, std::optional<W3cFields>{}}, std::pair{csv, std::optional<W3cFields>{}},
              std::pair{std::optional<CsvHeader>{}, w3c}}) {
            const bool made = parse_access_record(patterns, line, csv_in_force, w3c_in_force).has_value();
            EXPECT_EQ(reads_access_record(patterns, line, csv_in_force, w3c_in_force), made) << line;
            records += made;
        }
        const std::string_view t = trim(line);
        if (patterns.combined.is_match(t) || patterns.common.is_match(t)) EXPECT_TRUE(may_be_common_line(t)) << line;
        if (patterns.cloudwatch_line.is_match(t)) EXPECT_TRUE(may_be_cloudwatch_line(t)) << line;
    }
    EXPECT_GT(records, 300u);
}

// How many of `lines` (each as written and without its carriage return) `pattern` matches;
// every one of them must pass `opens`, the cheap test that stands before the pattern.
std::size_t matches_that_open_so(const LazyRegex& pattern, const std::vector<std::string>& lines,
                                 bool (*opens)(std::string_view)) {
    std::size_t matched = 0;
    for (const std::string& raw : lines) {
        for (const std::string_view line : {std::string_view(raw), trim_end_any(raw, "\r")}) {
            if (!pattern->is_match(line)) continue;
            ++matched;
            EXPECT_TRUE(opens(line)) << line;
        }
    }
    return matched;
}

// The long form of a git status line opens, after its white space, with its word and colon: a
// line that does not is never one the pattern matches, so the status probes and the path pass
// try the pattern only on lines that do.
TEST(ClaimPrefilters, GitStatusChangeLinesOpenWithTheirWord) {
    const LazyRegex& pattern = status_change_path_regex();
    std::vector<std::string> lines_to_test = fixture_lines();
    for (const std::string_view indent : {"", "\t", "\xC2\xA0", "\xE3\x80\x80 ", "\v\f"}) {
        for (const std::string_view form : {"modified:   a.c", "new file:\tb/c.h", "deleted: x", "renamed:   a -> b",
                                            "copied: \xC2\xA0y", "modified :a", "Modified: a"}) {
            lines_to_test.push_back(std::string(indent) + std::string(form));
        }
    }
    EXPECT_GT(matches_that_open_so(pattern, lines_to_test, opens_with_status_change_word), 25u);
}

// A short git status line opens with one or two status letters and a blank with a byte after
// it: every line the pattern matches, among all short lines of status letters, blanks, other
// bytes and a piece of a two-byte character, and the fixtures' lines, opens so; lines of words,
// single-space indents and a bare letter do not.
TEST(ClaimPrefilters, GitShortStatusLinesOpenWithLettersAndBlank) {
    const LazyRegex& pattern = short_status_path_regex();
    const std::string_view alphabet = " MADRCU?!~Ix\t\n\f\r\v\xC2\xA9/";
    std::vector<std::string> lines_to_test = fixture_lines();
    std::vector<std::string> shorter = {""};
    for (std::size_t length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& head : shorter) {
            for (const char c : alphabet) longer.push_back(head + c);
        }
        lines_to_test.insert(lines_to_test.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    EXPECT_GT(matches_that_open_so(pattern, lines_to_test, opens_like_short_status_line), 1000u);
    for (const std::string_view line : {"Author: A U Thor", " indented once", "M", "M ", "MMx y", "Untracked files:"}) {
        EXPECT_FALSE(opens_like_short_status_line(line)) << line;
    }
    EXPECT_TRUE(opens_like_short_status_line("?? src/new.c"));
}

// The blank after a short status line's letters is any White_Space character, as the pattern's
// "\s" takes it: a no-break space, an ideographic space or a line separator after one or two
// letters opens such a line as a space does.
TEST(ClaimPrefilters, GitShortStatusLettersMayStandBeforeAnyWhiteSpace) {
    const LazyRegex& pattern = short_status_path_regex();
    for (const std::string_view blank : {" ", "\t", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x89",
                                         "\xE2\x80\xA8", "\xE2\x80\xAF", "\xE3\x80\x80"}) {
        for (const std::string_view letters : {"M", "??", "MM", " M", "A", "R"}) {
            const std::string line = std::string(letters) + std::string(blank) + "src/a.c";
            ASSERT_TRUE(pattern->is_match(line)) << line;
            EXPECT_TRUE(opens_like_short_status_line(line)) << line;
            // A blank with nothing after it opens no line.
            EXPECT_FALSE(opens_like_short_status_line(std::string(letters) + std::string(blank))) << line;
        }
    }
}

// One long line of many different pieces that each open a phrase or a form the cheap looks
// stop at (colons after near-miss phrases, quotes and commas, hex runs) takes time in
// proportion to its length.
TEST(ClaimPrefilters, LongLinesOfNearMissesTakeLinearTime) {
    const auto near_misses = [](std::size_t n) {
        std::string line = "x";
        for (std::size_t i = 0; i < n; ++i) {
            line += " untracked file" + std::to_string(i) + ": changes to be committe: \"a,b\",\"\"" + std::to_string(i % 97) +
                    ", 1.2.3." + std::to_string(i % 251) + "/ [" + std::to_string(i) + "]";
        }
        return line;
    };
    EXPECT_TRUE(testing_support::grows_linearly(5'000, near_misses, [](const std::string& line) {
        return looks_like_git_status(line) || mentions_git_status_header(line);
    }));
    const AccessLinePatterns& patterns = access_line_patterns();
    EXPECT_TRUE(testing_support::grows_linearly(5'000, near_misses, [&](const std::string& line) {
        return reads_access_record(patterns, line, std::nullopt, std::nullopt) || csv_cell_count(line) == 0;
    }));
    const auto listing_lines = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += "  abc" + std::to_string(i % 1000) + ": def\n" + "deadbeef" + std::to_string(i) + " x\n";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(5'000, listing_lines, [](const std::string& text) {
        return scan_binutils_signs(text).nm_symbol_run;
    }));
}

std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// The sub-command words of each tool, counted in one pass over every fixture text and over its
// paragraphs, lower-cased as the plugin reads them, and counted by each word's own search: a word
// holding a blank makes the count search word by word, and this one occurs in no fixture.
TEST(ClaimPrefilters, VcsWordCountsOfOnePassAreThoseOfEachWordsSearch) {
    const VcsPlugin plugin(VcsConfigSources{std::nullopt, no_env, [](std::string_view) {}});
    constexpr std::string_view kNowhere = "\x01 \x01";
    std::vector<std::string> texts;
    for (const std::filesystem::path& file : testing_support::all_fixture_files()) {
        const std::string text = to_ascii_lower(testing_support::read_file_bytes(file));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find("\n\n", at), text.size());
            texts.push_back(text.substr(at, end - at + 1));
            at = end + 2;
        }
        texts.push_back(text);
    }
    std::size_t hits = 0;
    for (const VcsTool tool : kVcsTools) {
        const std::vector<std::string>* words = plugin.command_whitelists().find(tool);
        ASSERT_NE(words, nullptr);
        std::vector<std::string> searched = *words;
        searched.emplace_back(kNowhere);
        for (const std::string& text : texts) {
            ASSERT_FALSE(contains(text, kNowhere));
            const std::size_t counted = count_whitelist_hits(text, *words);
            EXPECT_EQ(counted, count_whitelist_hits(text, searched)) << text.substr(0, 300);
            // The index made once with the plugin's list counts as one made for the call.
            EXPECT_EQ(count_whitelist_hits(text, plugin.command_whitelists(), tool, 6), std::min<std::size_t>(counted, 6))
                << text.substr(0, 300);
            hits += counted;
        }
    }
    EXPECT_GT(hits, 1000u);

    // A count asked to stop at `enough` is the full count up to it.
    const std::vector<std::string>* git_words = plugin.command_whitelists().find(VcsTool::Git);
    for (const std::string& text : texts) {
        const std::size_t full = count_whitelist_hits(text, *git_words);
        for (const std::size_t enough : {std::size_t{1}, std::size_t{6}}) {
            EXPECT_EQ(count_whitelist_hits(text, *git_words, enough), std::min(full, enough)) << text.substr(0, 300);
        }
    }

    // Words whose first bytes share the low six bits, of one length, in capitals, and a word twice;
    // separators on both sides of a sixteen-byte block's edge.
    const std::vector<std::string> alike = {"ab", "!b", "Ab", "ab", "cd"};
    const std::pair<std::string_view, std::size_t> rows[] = {
        {" ab !b \n", 4}, {" !b \n", 1}, {" \x21" "b ab\n", 4}, {"ab !b ab", 1}, {"\nab \n!b ", 4},
        {"0123456789abcde ab cd 0123456789abcd ab\n", 4}, {"0123456789abcdef\ncd 0123456789abcdef", 1},
        {" a\xC3\xA9 \n", 0},
    };
    for (const auto& [text, count] : rows) EXPECT_EQ(count_whitelist_hits(text, alike), count) << text;

    // One long line of many different pieces, each as long as a word and opening as one does
    // ("statuz", "stasus", ...), none of them a word: every piece is compared with the words.
    const std::vector<std::string>* words = plugin.command_whitelists().find(VcsTool::Hg);
    const auto near_misses = [](std::size_t n) {
        std::string line = "hg";
        for (std::size_t i = 0; i < n; ++i) line += " s" + std::to_string(i % 100000) + "atus c" + std::to_string(i % 997);
        return line + "\n";
    };
    EXPECT_TRUE(testing_support::grows_linearly(20'000, near_misses,
                                                [&](const std::string& text) { return count_whitelist_hits(text, *words); }));
}

}  // namespace
}  // namespace brevora
