#include "core/path_compressor/compact_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_compressor/path_prefix_compressor.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/regex.hpp"

#include "allocation_counter.hpp"
#include "linear_growth.hpp"

namespace brevora {
namespace {

using testing_support::allocation_count;

struct CompactCase {
    const char* name;
    std::string input;
    std::string expected;  // on a fresh manager
};

TEST(CompactPathsInText, ReplacesPathsLineByLine) {
    const std::vector<CompactCase> cases = {
        {"directory part becomes a reference", "see src/components/Button.tsx here",
         "see $P1/Button.tsx here"},
        {"two paths on a line, text between kept", "cp src/components/Button.tsx build/output/dist/app.js now",
         "cp $P1/Button.tsx $P2/app.js now"},
        {"same directory twice", "src/components/a.tsx and src/components/b.tsx",
         "$P1/a.tsx and $P1/b.tsx"},
        {"drive path is one candidate", "at C:\\Users\\dev\\project\\src\\main.c:10",
         "at $P1\\main.c:10"},
        {"https URL body stays", "get https://example.com/some/long/path/file.html now",
         "get https://example.com/some/long/path/file.html now"},
        {"http URL body stays", "http://example.com/some/long/path/file.html",
         "http://example.com/some/long/path/file.html"},
        {"other schemes are compacted", "ftp://example.com/some/long/path/file.html",
         "ftp:$P1/file.html"},
        {"scoped package stays", "node_modules/@types/node/index.d.ts",
         "node_modules/@types/node/index.d.ts"},
        {"assignment stays", "out/cache/key=value", "out/cache/key=value"},
        {"CRLF, empty lines and a last line without newline",
         "src/components/a.tsx\r\n\r\nsrc/components/b.tsx", "$P1/a.tsx\r\n\r\n$P1/b.tsx"},
        {"a last line keeps its carriage return", "src/components/a.tsx\r", "$P1/a.tsx\r"},
        {"trailing newline kept", "src/components/a.tsx\n", "$P1/a.tsx\n"},
        {"'---' alone and '--' before a path are no headers",
         "---\n--src/very/long/directory/name.rs", "---\n$P1/name.rs"},
        {"header line kept, next line compacted",
         "--- a/src/very/long/directory/name.rs\nsrc/very/long/directory/name.rs",
         "--- a/src/very/long/directory/name.rs\n$P1/name.rs"},
        {"unicode word characters", "donn\xC3\xA9" "es/r\xC3\xA9pertoire/fichier.txt",
         "$P1/fichier.txt"},
        {"parentheses end a candidate", "(src/components/Button.tsx)", "($P1/Button.tsx)"},
        // "$" is no word character: the candidate starts at "P9/" and still restores.
        {"after a reference", "$P9/src/components/x.ts", "$$P1/x.ts"},
        // A bare reference is never written before a character that would continue it.
        {"superscript two glued", "x /verylongfilename\u00b2 y", "x /verylongfilename\u00b2 y"},
        {"vulgar half glued", "x /verylongfilename\u00bd y", "x /verylongfilename\u00bd y"},
        {"circled one glued", "x /verylongfilename\u2460 y", "x /verylongfilename\u2460 y"},
        {"circled letter glued", "x /verylongfilename\u24b6 y", "x /verylongfilename\u24b6 y"},
        {"blank after the bare reference", "x /verylongfilename y", "x $P1 y"},
        {"file part after the reference", "x /verylongdirectory/file\u00b2 y", "x $P1/file\u00b2 y"},
        // An access log's date is no directory, also where a time window joins two of them.
        {"a time window", "window=12/Dec/2026:20:00:43..12/Dec/2026:20:00:45|",
         "window=12/Dec/2026:20:00:43..12/Dec/2026:20:00:45|"},
        {"a date inside a long path", "/var/log/archive/12/Dec/2026/app.log", "/var/log/archive/12/Dec/2026/app.log"},
        {"a month's name without its date", "/var/log/archive/Dec/app.log", "$P1/app.log"},
    };
    for (const CompactCase& c : cases) {
        DictionaryManager manager;
        EXPECT_EQ(compact_paths_in_text(c.input, &manager).view(), c.expected) << c.name;
    }
}

// In markup a path is a path of element text or of a line around it: never an end tag's name, a
// word inside a tag, nor, on a line that holds an end tag, a single segment.
TEST(CompactPathsInText, MarkupIsNoPath) {
    const std::vector<CompactCase> cases = {
        {"end tags", "<modelVersion>4.0.0</modelVersion><artifactId>shop-api</artifactId>",
         "<modelVersion>4.0.0</modelVersion><artifactId>shop-api</artifactId>"},
        {"a path of element text", "<build><sourceDirectory>src/main/java/com/shop</sourceDirectory></build>",
         "<build><sourceDirectory>$P1/shop</sourceDirectory></build>"},
        {"a table cell", "<tr><td>/usr/local/lib/python3/site.py</td><td>ok</td></tr>",
         "<tr><td>$P1/site.py</td><td>ok</td></tr>"},
        {"paths inside a tag", "<a href=\"/docs/guide/index.html\" data-src=\"static/img/logo.png\">guide</a>",
         "<a href=\"/docs/guide/index.html\" data-src=\"static/img/logo.png\">guide</a>"},
        {"an SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L10 10\"/><title>chart</title></svg>",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L10 10\"/><title>chart</title></svg>"},
        {"a single segment beside an end tag", "<url>/healthcheck-probe</url>", "<url>/healthcheck-probe</url>"},
        {"a single segment without markup", "see /healthcheck-probe now", "see $P1 now"},
        {"a \"<\" that opens no tag", "if a < b then copy /var/lib/app/data.db", "if a < b then copy $P1/data.db"},
        {"a tag whose \">\" comes after the next \"<\"", "x<y /var/lib/app/data.db <b>",
         "x<y $P1/data.db <b>"},
    };
    for (const CompactCase& c : cases) {
        DictionaryManager manager;
        EXPECT_EQ(compact_paths_in_text(c.input, &manager).view(), c.expected) << c.name;
    }
}

TEST(CompactPathsInText, DiffHeadersComeBackUntouched) {
    const std::vector<std::string> headers = {
        "diff --git a/src/very/long/directory/name.rs b/src/very/long/directory/name.rs",
        "    diff --git a/src/very/long/directory/name.rs b/src/very/long/directory/name.rs",
        "\tdiff --git a/src/very/long/directory/name.rs b/src/very/long/directory/name.rs",
        "--- a/src/very/long/directory/name.rs",
        "+++ b/src/very/long/directory/name.rs",
        "*** src/very/long/directory/name.rs",
        "=== src/very/long/directory/name.rs",
        "Index: src/very/long/directory/name.rs",
        "diff -r 1234 src/very/long/directory/name.rs",
        "rename from src/very/long/directory/name.rs",
        "rename to src/very/long/directory/name.rs",
        "copy from src/very/long/directory/name.rs",
        "copy to src/very/long/directory/name.rs",
    };
    for (const std::string& header : headers) {
        DictionaryManager manager;
        const CowText out = compact_paths_in_text(header + "\r\n", &manager);
        EXPECT_FALSE(out.is_owned()) << header;
        EXPECT_EQ(out.view().data(), header.data() == nullptr ? nullptr : out.view().data());
        EXPECT_TRUE(is_vcs_diff_header_line(header)) << header;
        EXPECT_EQ(manager.path_entries().size(), 0u) << header;
    }
    for (const char* line : {"---", "--src/a", "", "  ++", "diff --stat", "Index:x", "rename fromx"}) {
        EXPECT_FALSE(is_vcs_diff_header_line(line)) << line;
    }
}

TEST(CompactPathsInText, UnchangedTextsAreTheInputItselfWithoutAllocation) {
    DictionaryManager manager;
    (void)manager.register_path("warm/up/the/thread/block");  // the id block is reserved once
    const std::vector<std::string> inputs = {
        "no separators at all, just words\nand lines\n",
        "short a/b.c and x/y paths only\r\n",            // candidates that stay as they are
        "https://example.com/very/long/path/to/page\n",  // a URL body
        "",
    };
    for (const std::string& input : inputs) {
        (void)compact_paths_in_text(input, &manager);  // lets the pattern engine warm its cache
        const std::size_t before = allocation_count();
        const CowText out = compact_paths_in_text(input, &manager);
        EXPECT_EQ(allocation_count(), before) << input;
        EXPECT_FALSE(out.is_owned()) << input;
        EXPECT_EQ(out.view().data(), input.data()) << input;
        EXPECT_EQ(out.view().size(), input.size()) << input;
    }
    const std::string with_paths = "see src/components/Button.tsx here";
    const std::size_t before = allocation_count();
    const CowText out = compact_paths_in_text(with_paths, nullptr);
    EXPECT_EQ(allocation_count(), before);
    EXPECT_EQ(out.view().data(), with_paths.data());
}

TEST(CompactPathsInText, ChangedTextLivesInTheArenaWhenOneIsGiven) {
    DictionaryManager manager;
    Arena arena;
    const std::string input = "see src/components/Button.tsx here\n";
    const CowText out = compact_paths_in_text(input, &manager, &arena);
    EXPECT_FALSE(out.is_owned());
    EXPECT_NE(out.view().data(), input.data());
    EXPECT_EQ(out.view(), "see $P1/Button.tsx here\n");
}

TEST(CompactPathsInText, ConcurrentCallsShareOneManagerAndRestore) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "cc -c /opt/build/tree/module_" + std::to_string(i % 7) + "/src/file_" +
                std::to_string(i) + ".c -o out/objects/file_" + std::to_string(i) + ".o\n";
    }
    DictionaryManager manager;
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&] { result = std::string(compact_paths_in_text(text, &manager).view()); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, results.front());
    EXPECT_EQ(manager.path_entries().size(), 8u);  // seven module directories and out/objects
    EXPECT_EQ(expand_text(export_dictionary(manager), results.front()), text);
}

// One long line of many different candidates: a search for the next "/" or "\\" that starts again
// at every candidate reads the rest of the line each time, minutes for these lines. Their
// directories are too short to register, so that the time is the search's alone.
TEST(CompactPathsInText, ManyDifferentPathsOnOneLineTakeLinearTime) {
    const auto cases = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const auto line_of = [&](const char* tail, auto item) {
            std::string line;
            for (std::size_t i = 0; i < scale(200000); ++i) line += item(std::to_string(i));
            return line + tail;
        };
        return {
            {"slashes", line_of("\n", [](const std::string& i) { return "m" + i + "/f.c "; })},
            {"slashes before a last backslash",
             line_of(" C:\\end\\x\n", [](const std::string& i) { return "-I/" + i + "/a "; })},
            {"drives before a last slash",
             line_of(" /var/log/end.log\n", [](const std::string& i) { return "C:\\" + i + "\\f "; })},
            {"both kinds", line_of("\n", [](const std::string& i) { return "D:\\" + i + "\\x l/" + i + "/y "; })},
            // The same on many lines: a line's search for the separator it lacks must not read the
            // lines after it each time.
            {"lines of slashes before a last backslash",
             line_of(" C:\\end\\x\n", [](const std::string& i) { return "-I/" + i + "/a\n"; })},
            {"lines of drives before a last slash",
             line_of(" /var/log/end.log\n", [](const std::string& i) { return "C:\\" + i + "\\f\r\n"; })},
            // Markup that keeps long candidates as they stand: each is told from the marks before
            // and after it, which are looked for once along the line.
            {"end tags", line_of("\n", [](const std::string& i) { return "<element" + i + ">x</element" + i + "> "; })},
            {"single segments beside end tags",
             line_of("\n", [](const std::string& i) { return "<u>/healthcheck" + i + "</u> "; })},
            {"one tag around all",
             "<t " + line_of(">\n", [](const std::string& i) { return "a=\"/var/lib/directory" + i + "/f.c\" "; })},
        };
    };
    testing_support::expect_each_text_handled_in_linear_time(cases, [](const std::string& line) {
        DictionaryManager manager;
        EXPECT_EQ(compact_paths_in_text(line, &manager).view().data(), line.data());
    });
}

// ---- path prefix compressor ----

// The pattern the path pass reads by hand, and a text of 1 to `most` random pieces.
constexpr const char* kPathPattern =
    R"((?:[a-zA-Z]:\\|//|\./|\.\./|/|[\w\.-]+/)[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*)";

std::string random_pieces(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t most) {
    std::string text;
    for (std::size_t k = 1 + rng() % most; k > 0; --k) text += pieces[rng() % pieces.size()];
    return text;
}

// Lines made of path characters, separators, backslashes and characters outside ASCII (letters,
// a combining mark, a connector, a joiner, quotes, a dash, an invalid byte), read by the pass's
// pattern itself and by line_holds_path, which reads most of them by hand.
TEST(LineHoldsPath, AgreesWithThePatternOnRandomLines) {
    const Regex pattern(kPathPattern);
    const std::vector<std::string> pieces = {
        "a", "Z", "1", ".", "_", "-", "+", "~", "=", "@", "#", "/", "//", "./", "../", " ", ":", "(", "<",
        "http:", "\\", "\\\"", "C:\\", "\xc3\xa9", "\xcc\x81", "\xe2\x80\xbf", "\xe2\x80\x8d", "\xe2\x80\x98",
        "\xe2\x80\x94", "\xe4\xb8\xad", "\xff"};
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        for (std::size_t k = rng() % 16; k > 0; --k) line += pieces[rng() % pieces.size()];
        bool expected = false;
        for (const RegexMatch& match : pattern.find_iter(line)) {
            const std::string_view before = std::string_view(line).substr(0, match.start);
            if (!before.ends_with("http:") && !before.ends_with("https:") && !before.ends_with('<')) {
                expected = true;
                break;
            }
        }
        EXPECT_EQ(line_holds_path(line), expected) << line;
    }
}

// compact_paths_in_text for one line, written with the pattern alone: every match that is no URL
// body, holds no "@" or "=" and that compact_path_keeps lets go is replaced.
std::string compact_line_with_pattern(const Regex& pattern, std::string_view line, DictionaryManager& manager) {
    std::string out;
    std::size_t copied = 0;
    for (const RegexMatch& match : pattern.find_iter(line)) {
        const std::string_view before = line.substr(0, match.start);
        const std::string_view path = line.substr(match.start, match.end - match.start);
        const std::string_view following = line.substr(match.end);
        if (before.ends_with("http:") || before.ends_with("https:") ||
            path.find_first_of("@=") != std::string_view::npos || compact_path_keeps(path, following)) {
            continue;
        }
        out.append(line.substr(copied, match.start - copied));
        out.append(compact_path_with_dictionary(manager, path, following));
        copied = match.end;
    }
    return out.append(line.substr(copied));
}

// Lines with Windows paths, drives and separators of both kinds, which the pass reads by hand
// when they hold only ASCII, give what the pattern gives.
TEST(CompactPathsInText, AgreesWithThePatternOnRandomLines) {
    const Regex pattern(kPathPattern);
    const std::vector<std::string> pieces = {
        "a", "Zq", "1", ".", "_", "-", "+", "~", "@", "#", "/", "//", "./", "../", " ", ":", "(", "http:",
        "\\", "\\\\", "C:\\", "x:\\", "c:", "Windows\\", "src/", "\xc3\xa9", "\xe2\x80\x94", "$P1"};
    std::mt19937 rng(11);
    for (int n = 0; n < 20000; ++n) {
        const std::string line = random_pieces(rng, pieces, 14);
        DictionaryManager by_pass;
        DictionaryManager by_pattern;
        const std::string expected = compact_line_with_pattern(pattern, line, by_pattern);
        ASSERT_EQ(std::string(compact_paths_in_text(line, &by_pass).view()), expected) << line;
    }
}

// Texts of many lines (line feeds, CR LF ends, lone and doubled carriage returns, blank lines,
// diff headers, a last line with or without its line feed) give what their lines give one by one.
TEST(CompactPathsInText, TextsOfManyLinesGiveWhatTheirLinesGive) {
    const Regex pattern(kPathPattern);
    const std::vector<std::string> pieces = {
        "a",    "Zq",         "1",  ".", "_",  "-",      "/",    "//", "./",  " ",     ":",   "http:", "\\",
        "C:\\", "Windows\\", "src/", "\n", "\n", "\r\n", "\r", "\r\r\n", "\n\n", "--- ", "+++ a/", "$P1"};
    std::mt19937 rng(12);
    for (int n = 0; n < 5000; ++n) {
        const std::string text = random_pieces(rng, pieces, 40);
        DictionaryManager by_pass;
        DictionaryManager by_lines;
        std::string expected;
        std::size_t start = 0;
        for (;;) {
            const std::size_t feed = text.find('\n', start);
            std::string_view line = std::string_view(text).substr(start, feed == std::string::npos ? std::string::npos
                                                                                                  : feed - start);
            const bool cr = line.ends_with('\r');
            if (cr) line.remove_suffix(1);
            expected += is_vcs_diff_header_line(line) ? std::string(line)
                                                      : compact_line_with_pattern(pattern, line, by_lines);
            if (cr) expected += '\r';
            if (feed == std::string::npos) break;
            expected += '\n';
            start = feed + 1;
        }
        ASSERT_EQ(std::string(compact_paths_in_text(text, &by_pass).view()), expected) << text;
    }
}

TEST(PathPatternReadsByHand, TextsWhosePathsHoldOnlyAscii) {
    const struct {
        std::string_view text;
        bool by_hand;
    } cases[] = {
        {"cc -I/src/include -o out.o", true},
        {"-DVERSION=\\\"4.2\\\" -I/src", true},           // each backslash before a quote
        {"C:\\src\\main.c", false},                        // a drive and separators
        {"unused variable \xe2\x80\x98x\xe2\x80\x99 in /src/a.c", true},  // quotes beside a word
        {"/home/jos\xc3\xa9/src", false},                  // a letter within a path
        {"x\xe2\x80\x8d/y", false},                        // a joiner is a word character
        {"caf\xc3\xa9 au lait", false},                    // a letter beside a word character
        {"\xc3\xa9 /src", true},                           // a letter beside white space only
        {"/src\xff", false},                               // an invalid byte beside a path
    };
    for (const auto& c : cases) EXPECT_EQ(path_pattern_reads_by_hand(c.text), c.by_hand) << c.text;
    EXPECT_EQ(path_run_end("src/a.c b", 0), 7u);
    EXPECT_EQ(path_run_end("src//a", 0), 3u);
    EXPECT_EQ(path_run_end("src/ a", 0), 3u);
    EXPECT_EQ(path_run_end("/src", 0), 0u);
}

TEST(PathPrefixCompressor, DepotExample) {
    PathCompressor compressor;
    const std::string out = compress_paths(
        compressor,
        "//depot/main/src/a.c\n//depot/main/src/b.c\n//depot/main/doc/x.txt\n//depot/main/doc/y.txt\n");
    EXPECT_EQ(out, "$P2/a.c\n$P2/b.c\n$P1/x.txt\n$P1/y.txt\n");
    const std::map<std::string, std::string> expected = {{"$P1", "//depot/main/doc"},
                                                         {"$P2", "//depot/main/src"}};
    EXPECT_EQ(compressor.prefix_aliases, expected);
    EXPECT_EQ(compressor.next_alias_number, 3u);
}

struct PrefixCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(PathPrefixCompressor, ReplacesOnlyWholePrefixes) {
    const std::vector<PrefixCase> cases = {
        {"prefixes under 10 bytes are not counted", "/a/b/c/x /a/b/c/y", "/a/b/c/x /a/b/c/y"},
        {"a letter continues the prefix",
         "//depot/main/src/a.c //depot/main/src/b.c //depot/main/srcgen/x",
         "$P1/a.c $P1/b.c //depot/main/srcgen/x"},
        {"a non-ASCII letter continues the prefix",
         "//depot/main/src/a.c //depot/main/src/b.c //depot/main/src\xC3\xA9",
         "$P1/a.c $P1/b.c //depot/main/src\xC3\xA9"},
        {"quote, space and end of text end the prefix", "'//depot/main/src' and //depot/main/src",
         "'$P1' and $P1"},
        {"no slash", "nothing to see", "nothing to see"},
        {"a single path", "//depot/main/src/a.c", "//depot/main/src/a.c"},
        {"a repeated path that is a byte prefix of a chosen one gets no alias",
         "//depot/main/src/a.c //depot/main/src/b.c //depot/main/sr //depot/main/sr",
         "$P1/a.c $P1/b.c //depot/main/sr //depot/main/sr"},
        {"a directory above a chosen one gets no alias",
         "//depot/main/src/a/x.c //depot/main/src/a/y.c //depot/main/src/b.c //depot/main/src/c.c",
         "$P1/x.c $P1/y.c //depot/main/src/b.c //depot/main/src/c.c"},
        {"doubled slashes are part of the prefix", "//depot//main/a.c //depot//main/b.c //depot/main/c.c",
         "$P1/a.c $P1/b.c //depot/main/c.c"},
    };
    for (const PrefixCase& c : cases) {
        PathCompressor compressor;
        EXPECT_EQ(compress_paths(compressor, c.input), c.expected) << c.name;
    }
}

TEST(PathPrefixCompressor, DeepPathsCostNoHashPerPrefix) {
    // 400 000 directories: hashing every prefix would read 160 GB. At both sizes the table of the
    // path's pieces is larger than the processor's caches, so that it costs alike per piece.
    for (const int copies : {1, 2}) {
        const auto text = [&](std::size_t depth) {
            std::string path;
            for (std::size_t i = 0; i < depth; ++i) path += "/d";
            std::string paths;
            for (int c = 0; c < copies; ++c) paths.append(path).append("/f.c\n");
            return paths;
        };
        EXPECT_TRUE(testing_support::grows_linearly(400000, text, [&](const std::string& paths) {
            PathCompressor compressor;
            const std::string out = compress_paths(compressor, paths);
            EXPECT_EQ(compressor.prefix_aliases.size(), copies == 1 ? 0u : 1u);
            EXPECT_EQ(out, copies == 1 ? paths : "$P1\n$P1\n");
        })) << copies;
    }
}

TEST(PathPrefixCompressor, SecondCallContinuesNumberingAndReusesAliases) {
    PathCompressor compressor;
    (void)compress_paths(compressor, "//depot/main/src/a.c\n//depot/main/src/b.c\n"
                                     "//depot/main/doc/x.txt\n//depot/main/doc/y.txt\n");
    EXPECT_EQ(compress_paths(compressor, "//depot/main/src/c.c\n//other/tree/lib/u.c\n//other/tree/lib/v.c"),
              "$P2/c.c\n$P3/u.c\n$P3/v.c");
    EXPECT_EQ(compressor.prefix_aliases.at("$P3"), "//other/tree/lib");
    EXPECT_EQ(compressor.next_alias_number, 4u);
}

// The whole text rewritten with every alias of the table in turn, longest prefix first.
std::string rewrite_whole_text(const PathCompressor& compressor, std::string text) {
    std::vector<std::pair<std::string, std::string>> entries;  // prefix, alias
    for (const auto& [alias, prefix] : compressor.prefix_aliases) entries.emplace_back(prefix, alias);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
        return a.first < b.first;
    });
    for (const auto& [prefix, alias] : entries) text = rewrite_path_matches(text, prefix, alias);
    return text;
}

// Texts whose paths share, nest and overlap prefixes, with path characters, quotes, CR LF and
// non-ASCII letters around them: the result is the whole-text rewrite of the final table.
// Many directories of equal length give large tables, as in a depot listing.
TEST(PathPrefixCompressor, AgreesWithRewritingTheWholeText) {
    const std::vector<std::string> roots = {"//depot/main", "/usr/local", "//depot/main/d1"};
    std::vector<std::string> directories;
    for (int i = 10; i < 40; ++i) directories.push_back("dir" + std::to_string(i));
    const std::vector<std::string> segments = {"srcgen", "a.c", "b-c", "", "d\xC3\xA9j\xC3\xA0",
                                               "lib64", "lib", "dir1"};
    const std::vector<std::string> gaps = {" ", "\n", "\r\n", "'", " = ", "@", "x", "\n\n", "\xC3\xA9"};
    std::mt19937 random(20261212);
    const auto pick = [&random](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 100; ++round) {
        PathCompressor compressor;
        for (int call = 0; call < 2; ++call) {
            std::string text;
            for (int path = 0; path < 300; ++path) {
                text += pick(roots) + "/" + pick(directories);
                for (std::size_t depth = random() % 3; depth-- > 0;) text += "/" + pick(segments);
                text += pick(gaps);
            }
            const std::string out = compress_paths(compressor, text);
            EXPECT_EQ(out, rewrite_whole_text(compressor, text)) << text;
        }
    }
}

TEST(PathPrefixCompressor, ATableEditedByTheCallerStillRewritesTheWholeText) {
    PathCompressor compressor;
    compressor.prefix_aliases = {{"$P1", "depot/main/src"}, {"ALIAS/2", "/depot/main/src"}};
    compressor.next_alias_number = 3;
    const std::string text = "//depot/main/src/a.c\n//depot/main/src/b.c\nat depot/main/src/c.c\n";
    const std::string out = compress_paths(compressor, text);
    EXPECT_EQ(out, rewrite_whole_text(compressor, text));
    EXPECT_EQ(out, "$P3/a.c\n$P3/b.c\nat $P1/c.c\n");
}

TEST(PathPrefixCompressor, RewriteWithEmptyPrefixChangesNothing) {
    EXPECT_EQ(rewrite_path_matches("/a/b", "", "$P1"), "/a/b");
    EXPECT_EQ(rewrite_path_matches("/usr/local/lib /usr/local/lib64", "/usr/local/lib", "$P1"),
              "$P1 /usr/local/lib64");
}

}  // namespace
}  // namespace brevora
