/*
 * Feeds interleaved log lines to the reorderer one at a time and checks which lines come back,
 * when, and in what order. A line's key picks the stream that buffers it; push_line() hands back
 * lines once the buffer exceeds its limit, and flush() empties what is left. The current stream
 * carries over from one line to the next, so the order of the pushes is part of each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log_reorderer/log_reorderer.hpp"

namespace brevora {
namespace {

using Lines = std::vector<std::string>;

LogReorderConfig enabled_config(std::uint64_t max_buffered_lines = 100000) {
    LogReorderConfig config;
    config.enabled = true;
    config.max_buffered_lines = max_buffered_lines;
    return config;
}

// The stream that a single keyed line selects in a fresh reorderer.
std::string key_of(std::string_view line) {
    // A fresh reorderer for each line keeps the key independent of the lines tried before it. A
    // line without a key then reads as "default" instead of inheriting an earlier stream.
    LogReorderer reorderer(enabled_config());
    reorderer.push_line(std::string(line));
    return reorderer.current_stream();
}

TEST(LogReordererTest, StreamKeysOfLines) {
    // A build key is the target, then "|" and the first input word, when both are found. With no
    // target the input stands alone, so "javac -d out Main.java" gives "build_target:Main.java".
    // The "/Fobuild\x.obj" row shows that a switch word can itself be taken as the input.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"gcc -c src/main.c -o build/main.o", "build_target:build/main.o|src/main.c"},
        {"clang++ -o app main.cpp util.cpp", "build_target:app|main.cpp"},
        {"javac -d out Main.java", "build_target:Main.java"},
        {"link.exe /OUT:app.exe main.obj", "build_target:app.exe|main.obj"},
        {"ar rcs libutil.a a.o b.o", "build_target:libutil.a|a.o"},
        {"jar cvf app.jar -C classes .", "build_target:app.jar"},
        {"cl.exe /c /FeApp.exe x.cpp", "build_target:App.exe|x.cpp"},
        {"cl.exe /c /Fobuild\\x.obj x.cpp", "build_target:build\\x.obj|/Fobuild\\x.obj"},
        {"gcc main.c -o", "build_target:main.c"},                    // "-o" as last word
        {"gcc -output x.c", "build_target:utput|x.c"},               // one dash: rest after "-o"
        {"link.exe /out: main.obj", "build_target:main.obj"},        // empty target is none
        {"gcc -o first -o second a.c", "build_target:second|a.c"},   // the last target wins
        {"gcc A.C b.c -o x", "build_target:x|A.C"},                  // first source, own case
        {"make[2]: Entering directory /x", "make_id:2"},
        {"[worker-1] started", "bracket_tag:worker-1"},
        {"+ echo hi", "shell_trace:echo"},
        {"08-25 14:02:11.123  1234  1250 I Tag: msg", "android_log:1234"},
        {"CompileC foo.o (in target 'App' from project 'P')", "xcode_task:App"},
        {"gcc -c a.c -o a.o\r", "build_target:a.o|a.c"},                 // a kept CR is white space
        {"GCC\u00a0-c\u2003a.c", "build_target:a.c"},                      // Unicode white space splits words
        {"jar.exe cf lib.jar x", "build_target:lib.jar"},
        {"C:\\tools\\ar.exe crs out.lib a.obj", "default"},                // no tool word: "ar " needs its space
        {"C:\\tools\\ar.exe crs out.lib a.obj lib.exe", "build_target:out.lib|a.obj"},
        {"ar cr", "default"},                                               // mode word without a next word
        {"cl.exe /Fo x.cpp", "build_target:x.cpp"},                         // a bare "/Fo" sets nothing
        {"cargo build --release", "default"},
        {"plain text", "default"},
    };
    for (const auto& [line, key] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(key_of(line), key);
    }
}

// A default-made config is disabled, so nothing is held back and flush() has nothing to return.
TEST(LogReordererTest, DisabledPassesEveryLineAtOnce) {
    LogReorderer reorderer(LogReorderConfig{});
    EXPECT_EQ(reorderer.push_line("[a] 1"), Lines{"[a] 1"});
    EXPECT_EQ(reorderer.push_line("x"), Lines{"x"});
    EXPECT_TRUE(reorderer.flush().empty());
}

// With a limit of 3, "[c] 1" is the fourth line, so the oldest stream, a, leaves whole with both
// its lines. The continuation later joins b and makes four again, but b is both oldest and
// current, so nothing leaves, not even c.
TEST(LogReordererTest, EvictsOlderStreamsButNeverTheCurrentOne) {
    LogReorderer reorderer(enabled_config(3));
    EXPECT_EQ(reorderer.push_line("[a] 1"), Lines{});
    EXPECT_EQ(reorderer.push_line("[b] 1"), Lines{});
    EXPECT_EQ(reorderer.push_line("[a] 2"), Lines{});
    EXPECT_EQ(reorderer.push_line("[c] 1"), (Lines{"[a] 1", "[a] 2"}));
    EXPECT_EQ(reorderer.push_line("[b] 2"), Lines{});
    EXPECT_EQ(reorderer.push_line("    cont"), Lines{});
    EXPECT_EQ(reorderer.flush(), (Lines{"[b] 1", "[b] 2", "    cont", "[c] 1"}));
    EXPECT_EQ(reorderer.buffered_lines(), 0u);
    EXPECT_EQ(reorderer.current_stream(), "default");
}

// The limit can be exceeded: five lines stay buffered under a limit of 1, because their only
// stream is the current one.
TEST(LogReordererTest, OneStreamIsNeverEvicted) {
    LogReorderer reorderer(enabled_config(1));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(reorderer.push_line("[job] " + std::to_string(i)).empty());
    EXPECT_EQ(reorderer.flush().size(), 5u);
}

// The age of a stream counts from its first line since it was last evicted, not from its first
// line ever.
TEST(LogReordererTest, EvictedStreamStartsAgainAtTheBack) {
    LogReorderer reorderer(enabled_config(3));
    reorderer.push_line("[b] 1");
    reorderer.push_line("[a] 1");
    reorderer.push_line("[a] 2");
    EXPECT_EQ(reorderer.push_line("[a] 3"), Lines{"[b] 1"});
    // b comes back behind a, so a is now the oldest stream.
    EXPECT_EQ(reorderer.push_line("[b] 2"), (Lines{"[a] 1", "[a] 2", "[a] 3"}));
    EXPECT_EQ(reorderer.flush(), Lines{"[b] 2"});
}

TEST(LogReordererTest, FlushKeepsFirstArrivalOrderWithoutSorting) {
    LogReorderConfig unsorted = enabled_config();
    // Sorted by key, a would come before b; unsorted, b leads because its first line came first.
    unsorted.sort_streams = false;
    LogReorderer reorderer(unsorted);
    reorderer.push_line("[b] 1");
    reorderer.push_line("[a] 1");
    reorderer.push_line("[b] 2");
    EXPECT_EQ(reorderer.flush(), (Lines{"[b] 1", "[b] 2", "[a] 1"}));
}

TEST(LogReordererTest, StickyStreamDecidesWhereUnkeyedLinesGo) {
    for (bool sticky : {true, false}) {
        SCOPED_TRACE(sticky);
        LogReorderConfig config = enabled_config();
        // Without stickiness the unkeyed line switches the current stream to "default", and the
        // continuation follows it there.
        config.sticky_stream = sticky;
        LogReorderer reorderer(config);
        reorderer.push_line("make[1]: start");
        reorderer.push_line("no key here");
        reorderer.push_line("\u3000| continued");  // continuation after Unicode white space
        EXPECT_EQ(reorderer.current_stream(), sticky ? "make_id:1" : "default");
        // Streams come out sorted by key, and "default" sorts before "make_id:1".
        const Lines expected = sticky ? Lines{"make[1]: start", "no key here", "\u3000| continued"}
                                      : Lines{"no key here", "\u3000| continued", "make[1]: start"};
        EXPECT_EQ(reorderer.flush(), expected);
    }
}

TEST(LogReordererTest, EveryLineComesBackExactlyOnce) {
    LogReorderer reorderer(enabled_config(4));
    Lines out;
    Lines in;
    // Seven tags against a limit of 4 force frequent evictions. Every fifth line is a continuation
    // without a key, and the very first line is one, so it arrives before any stream was chosen.
    for (int i = 0; i < 60; ++i) {
        std::string line = "[s" + std::to_string(i % 7) + "] line " + std::to_string(i);
        if (i % 5 == 0) line = "    continuation " + std::to_string(i);
        in.push_back(line);
        for (std::string& l : reorderer.push_line(line)) out.push_back(std::move(l));
    }
    for (std::string& l : reorderer.flush()) out.push_back(std::move(l));
    // Reordering changes the sequence, so both sides are sorted; a lost or doubled line still
    // makes them differ.
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    EXPECT_EQ(in, out);
}

}  // namespace
}  // namespace brevora
