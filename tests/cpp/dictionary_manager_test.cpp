/*
 * Checks that long texts turn into short numbered references such as "$P1" and that an exported
 * dictionary turns them back. A test registers texts with a manager of its own, compares the
 * references it gets, then exports the manager and compares the maps. Since numbering starts at 1
 * in each manager, the expected numbers depend on the order of the calls, so moving a registration
 * changes the results after it. Identifiers found in the input have to be reserved before the
 * registrations that must avoid them, and lanes are opened, filled, closed and then exported. The
 * export tests also follow how shared directories become "$D" entries, and expand rewritten paths
 * again to compare them with what was registered.
 */
#include "core/dictionary_manager/dictionary_manager.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_error.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/path_preview.hpp"
#include "core/dictionary_manager/reserved_ids.hpp"
#include "core/dictionary_manager/signal_word.hpp"
#include "core/utils/pool_ranges.hpp"
#include "core/utils/thread_pool.hpp"

// Counts the allocations of the calling thread, to check the fast path of registration.
// The replacement pairs malloc with free, which the compiler cannot see through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
thread_local std::size_t allocations = 0;

// Replaces the global allocation function for the whole test program. The counter is thread_local,
// so a test reads the allocations of its own thread and needs no lock, whatever other threads
// allocate meanwhile.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
// The compiler may call the sized form instead of the plain one. Both have to be replaced, so that
// memory from malloc reaches free in either case.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace brevora {
namespace {

enum class Kind { Path, Package, Macro };

// Lets a table of cases choose the registration call by value. Compile parts have no kind here,
// because the tests read their references from the export and not from the call.
std::string register_as(DictionaryManager& manager, Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::Path: return manager.register_path(text);
        case Kind::Package: return manager.register_package(text);
        case Kind::Macro: return manager.register_macro(text);
    }
    // Not reached for the three enumerators, which all return above; it gives the function a
    // result on the remaining path.
    return {};
}

struct RegisterCase {
    Kind kind;
    std::string text;
    std::string expected;  // on a fresh manager
};

TEST(DictionaryManager, RegistrationThresholdsOnFreshManager) {
    // Pairs of cases sit on either side of each minimum length: 10 bytes for paths and macros, 5
    // for packages ("rand" stays, "react" is registered). A text that fails a test comes back
    // unchanged. "$HOME/some/long/path" has 20 bytes and still stays, because a path may not begin
    // with "$".
    const std::vector<RegisterCase> cases = {
        {Kind::Path, "", ""},
        {Kind::Path, "src/a/b.c", "src/a/b.c"},            // 9 bytes
        {Kind::Path, "src/a/bc.c", "$P1"},                 // 10 bytes
        {Kind::Path, "$HOME/some/long/path", "$HOME/some/long/path"},
        {Kind::Path, "$", "$"},
        {Kind::Package, "react", "$PK1"},
        {Kind::Package, "rand", "rand"},
        {Kind::Package, "$pkg-name", "$PK1"},              // no "$" test for packages
        {Kind::Macro, "", ""},
        {Kind::Macro, "123456789", "123456789"},
        {Kind::Macro, "-DNDEBUG=1", "$M1"},
        {Kind::Macro, "$HOME/bin/tool -v", "$M1"},         // a leading "$" is registered
        // A text in the form of a reference would expand into itself when restored.
        {Kind::Macro, "$M1 $M1 $M1", "$M1 $M1 $M1"},
        {Kind::Macro, "line 0 of the block $M1 $M1", "line 0 of the block $M1 $M1"},
        {Kind::Macro, "costs $5 and $PATH_1", "$M1"},     // no capital before the digit / no digit
        {Kind::Package, "pkg-$PK12", "pkg-$PK12"},
        {Kind::Path, "/srv/app/$P2/lib", "/srv/app/$P2/lib"},
        {Kind::Path, "/srv/app/$Pa/lib", "$P1"},
    };
    for (const RegisterCase& c : cases) {
        // A new manager for each case keeps the expected number at 1, however many cases before it
        // registered something.
        DictionaryManager manager;
        EXPECT_EQ(register_as(manager, c.kind, c.text), c.expected) << c.text;
    }
}

// The three kinds count separately, so one text can be "$P1", "$M1" and "$PK1" at once. Repeating
// a text returns its first reference and uses up no number: the map of paths ends with two entries
// after three calls.
TEST(DictionaryManager, SameTextSameReferenceAndKindsAreIndependent) {
    DictionaryManager manager;
    const std::string text = "/usr/include/stdio.h";
    EXPECT_EQ(manager.register_path(text), "$P1");
    EXPECT_EQ(manager.register_path("/usr/include/other.h"), "$P2");
    EXPECT_EQ(manager.register_path(text), "$P1");
    EXPECT_EQ(manager.register_macro(text), "$M1");
    EXPECT_EQ(manager.register_package(text), "$PK1");
    EXPECT_EQ(manager.register_macro(text), "$M1");

    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths, (StringMap{{"$P1", text}, {"$P2", "/usr/include/other.h"}}));
    EXPECT_EQ(dictionary.macros, (StringMap{{"$M1", text}}));
    EXPECT_EQ(dictionary.packages, (StringMap{{"$PK1", text}}));
}

TEST(DictionaryManager, KnownTextRegistersWithoutAllocating) {
    DictionaryManager manager;
    const std::string path = "/usr/include/c++/12/bits/stl_vector.h";
    const std::string directory = "/usr/include/c++/12/bits";
    const std::string package = "@babel/core";
    const std::string macro = "-fno-omit-frame-pointer";
    // The order matters for the loop below: the path takes "$P1" and its directory "$P2", which is
    // the part compact_path_with_dictionary looks up when it splits off "x".
    manager.register_path(path);
    manager.register_path(directory);
    manager.register_package(package);
    manager.register_macro(macro);
    const std::string file = directory + "/x";
    // Read after all set-up, so that first registrations and the building of `file` stay outside
    // the count. The loop's results, such as "$P2/x", are returned as strings; they leave the
    // count unchanged because a text this short fits in the string object itself.
    const std::size_t before = allocations;
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(manager.register_path(path), "$P1");
        EXPECT_EQ(compact_path_with_dictionary(manager, file), "$P2/x");
        EXPECT_EQ(manager.register_package(package), "$PK1");
        EXPECT_EQ(manager.register_macro(macro), "$M1");
    }
    EXPECT_EQ(allocations - before, 0u);
}

TEST(DictionaryManager, EachManagerStartsAtOneAndDropsBlocksOfOthers) {
    DictionaryManager first;
    // Takes the block 1 to 100 for this thread. When `second` takes over the thread's block, the
    // numbers 2 to 100 of `first` are given up, which is why its next path gets 101 and not 2.
    EXPECT_EQ(first.register_path("/first/manager/a"), "$P1");
    DictionaryManager second;
    // Generations grow with the order in which managers are made, so two managers alive at once
    // can be told apart.
    EXPECT_GT(second.generation(), first.generation());
    EXPECT_EQ(second.register_path("/second/manager/a"), "$P1");
    EXPECT_EQ(second.register_path("/second/manager/b"), "$P2");
    // The thread's block now belongs to `second`: `first` reserves a fresh one.
    EXPECT_EQ(first.register_path("/first/manager/b"), "$P101");
}

TEST(DictionaryManager, OneThreadNumbersWithoutGapsAcrossBlocks) {
    DictionaryManager manager;
    // 150 paths cross the end of the first block of 100. With no other thread reserving, the next
    // block begins at 101, so the numbers run on from "$P100" to "$P101".
    for (int n = 1; n <= 150; ++n) {
        EXPECT_EQ(manager.register_path(fmt::format("/workspace/file{:04}", n)), fmt::format("$P{}", n));
    }
}

TEST(DictionaryManager, CompileParts) {
    DictionaryManager manager;
    // "-O2" is too short and takes no number. The repeated include path finds its entry, here and
    // across calls: the second list reuses "$C2" and adds just "-Wno-unused" as "$C3".
    manager.register_compile_parts({"-O2", "-I/usr/local/include", "-DVERSION=1.2.3", "-I/usr/local/include"});
    manager.register_compile_parts({"-DVERSION=1.2.3", "-Wno-unused"});
    manager.register_macros({"-fno-exceptions", "short"});
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.flags, (StringMap{{"$C1", "-I/usr/local/include"},
                                           {"$C2", "-DVERSION=1.2.3"},
                                           {"$C3", "-Wno-unused"}}));
    EXPECT_EQ(dictionary.macros, (StringMap{{"$M1", "-fno-exceptions"}}));
}

// An entry holds its text as a terminal shows it, whatever a plugin read it from: the same
// reference for a text with and without its colours, none that brings an escape or a "\r" back.
TEST(DictionaryManager, EntriesHoldTextAsATerminalShowsIt) {
    DictionaryManager manager;
    // The colour codes are removed before the lookup, not just before storing. That is why the
    // plain text in the next call finds this entry and gets "$M1" instead of a second number.
    EXPECT_EQ(manager.register_macro("\x1b[33mwarning\x1b[0m: unused variable"), "$M1");
    EXPECT_EQ(manager.register_macro("warning: unused variable"), "$M1");
    // After a "\r" the terminal writes over the line from its start. The longer second part covers
    // "fetching 10%" completely, so only that part is stored.
    EXPECT_EQ(manager.register_macro("fetching 10%\rfetching 100% of the index"), "$M2");
    EXPECT_EQ(manager.register_package("\x1b[1m@scope/package\x1b[0m"), "$PK1");
    manager.register_compile_parts({"-I\x1b[1m/usr/local/include\x1b[0m"});
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.macros,
              (StringMap{{"$M1", "warning: unused variable"}, {"$M2", "fetching 100% of the index"}}));
    EXPECT_EQ(dictionary.packages, (StringMap{{"$PK1", "@scope/package"}}));
    EXPECT_EQ(dictionary.flags, (StringMap{{"$C1", "-I/usr/local/include"}}));
}

// Parts that are left out use up no number: the part of 10 bytes is the second in the list and
// still becomes "$C1". The include path is long enough, but it is refused because it contains a
// reference.
TEST(DictionaryManager, CompilePartLengthThreshold) {
    DictionaryManager manager;
    manager.register_compile_parts({"-DVER=1.2", "-DVER=1.23", "", "-I/opt/$C1/include"});  // 9, 10, 0; a reference
    EXPECT_EQ(export_dictionary(manager).flags, (StringMap{{"$C1", "-DVER=1.23"}}));
}

// The identifiers one thread received, in order.
std::vector<int> register_many(DictionaryManager& manager, const std::string& prefix, int count) {
    std::vector<int> ids;
    for (int n = 0; n < count; ++n) {
        const std::string reference = manager.register_path(fmt::format("{}/{:04}", prefix, n));
        // Drops the "$P" and reads the number. A path that came back unregistered has no number at
        // that place, so std::stoi throws and the test fails instead of recording a wrong
        // identifier.
        ids.push_back(std::stoi(reference.substr(2)));
    }
    return ids;
}

// The identifiers of 150 new paths registered on each of two threads at once, per thread.
std::pair<std::vector<int>, std::vector<int>> register_on_two_threads(DictionaryManager& manager) {
    std::vector<int> ids_a, ids_b;
    // Each thread writes to a vector of its own, so only the manager is shared. Both joins have to
    // come before the vectors are moved out.
    std::thread a([&] { ids_a = register_many(manager, "/thread/alpha", 150); });
    std::thread b([&] { ids_b = register_many(manager, "/thread/beta", 150); });
    a.join();
    b.join();
    return {std::move(ids_a), std::move(ids_b)};
}

TEST(DictionaryManagerConcurrency, TwoThreadsGetDistinctReferencesInBlockRuns) {
    DictionaryManager manager;
    const auto [ids_a, ids_b] = register_on_two_threads(manager);

    std::set<int> all(ids_a.begin(), ids_a.end());
    all.insert(ids_b.begin(), ids_b.end());
    EXPECT_EQ(all.size(), 300u);
    EXPECT_EQ(export_dictionary(manager).paths.size(), 300u);
    // Each thread uses whole blocks of 100 from 1 + k * 100 on, in order, none shared.
    std::map<int, int> block_owner;  // block number -> thread
    for (int t = 0; t < 2; ++t) {
        const std::vector<int>& ids = t == 0 ? ids_a : ids_b;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Identifiers start at 1, so one is subtracted first: 100 gives (100 - 1) / 100 = 0
            // and 101 gives 1.
            const int block = (ids[i] - 1) / 100;
            // emplace leaves an existing owner in place and returns it. If the other thread had
            // already used this block, the value found would be that thread and not `t`.
            EXPECT_EQ(block_owner.emplace(block, t).first->second, t) << ids[i];
            const bool starts_block = i == 0 || (ids[i - 1] - 1) / 100 != block;
            // Inside a block numbers rise by one. At a change of block the number must be the
            // block's first, for example 100 followed by 201 when the other thread took 101 to
            // 200.
            EXPECT_EQ(ids[i], starts_block ? block * 100 + 1 : ids[i - 1] + 1);
        }
    }
}

TEST(DictionaryManagerConcurrency, SameTextsFromManyThreadsGetOneReferenceEach) {
    DictionaryManager manager;
    // Sized before the threads start: each thread appends to its own element, and the outer vector
    // is never resized while they run.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 200; ++n) {
                seen[t].push_back(manager.register_path(fmt::format("/shared/dir/{:04}", n)));
                // n % 20 leaves 20 distinct parts, each registered ten times by each thread, so
                // that threads meet on the same new part.
                manager.register_compile_parts({fmt::format("-I/include/{:04}", n % 20)});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Equal lists mean that all four threads got the same reference for the same path, even when
    // they tried to create it at the same moment.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths.size(), 200u);
    for (const auto& [reference, path] : dictionary.paths) {
        // Which number a path gets depends on how the threads interleave. The position of the
        // reference in the first thread's list tells which n it belongs to, and so which path the
        // entry must hold.
        const auto at = std::find(seen[0].begin(), seen[0].end(), reference);
        ASSERT_NE(at, seen[0].end());
        EXPECT_EQ(path, fmt::format("/shared/dir/{:04}", at - seen[0].begin()));
    }
    // Racing threads may both create a "$C" entry for one part; each holds the part.
    std::set<std::string> parts;
    for (const auto& [reference, part] : dictionary.flags) parts.insert(part);
    EXPECT_EQ(parts.size(), 20u);
}

// --- identifiers the input already writes ---

TEST(ReservedIds, ReadsReferencesAsRestoringDoes) {
    using K = ReferenceKind;
    // `reserved` lists identifiers that must be found in the text, `free` those that must not. The
    // second list is what catches a reader that accepts too much.
    struct Case {
        std::string text;
        std::vector<std::pair<K, std::uint64_t>> reserved, free;
    };
    // References may touch, as in "$P1$P2", because the "$" ends the number before it. The largest
    // 64-bit value, 18446744073709551615, is still reserved.
    const std::vector<Case> cases = {
        {"echo $M1 and $C1", {{K::Macro, 1}, {K::Compile, 1}}, {{K::Macro, 2}, {K::Path, 1}}},
        {"$P1$P2/x $PK7,$D2 $M18446744073709551615",
         {{K::Path, 1}, {K::Path, 2}, {K::Package, 7}, {K::Directory, 2}, {K::Macro, 18446744073709551615u}},
         {{K::Package, 1}, {K::Path, 7}}},
        // Other keys to the reader: a longer run, a leading zero, a glued letter or number.
        {"$P3x $P03 $P3\u00b2 $P3_ $M0 $M99999999999999999999 $p4 $ P5 $PL",
         {},
         {{K::Path, 3}, {K::Macro, 0}, {K::Path, 4}, {K::Path, 5}}},
        {"", {}, {{K::Path, 1}}},
        {"no dollar at all", {}, {{K::Path, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ReservedIds reserved = ReservedIds::in_text(c.text);
        for (const auto& [kind, id] : c.reserved) EXPECT_TRUE(reserved.contains(kind, id)) << id;
        for (const auto& [kind, id] : c.free) EXPECT_FALSE(reserved.contains(kind, id)) << id;
    }
}

// The references of `text` read in the pool's ranges side by side, their parts joined.
ReservedIds in_ranges(std::string_view text, ThreadPool& pool) {
    std::vector<ReservedIds> parts = pool.map(pool_ranges(text.size(), pool), [&](ByteRange range) {
        // Gets the whole text with the bounds of its range, not a piece cut out of it. A reference
        // that begins before `to` and ends after it can then still be read in full.
        return ReservedIds::in_range(text, range.from, range.to);
    });
    return ReservedIds::joined(parts);
}

// Read in ranges, their parts joined, a long text reserves what one reading reserves, also for
// the references that a range's end cuts.
TEST(ReservedIds, ALongTextReadInRangesReservesWhatOneReadingReserves) {
    using K = ReferenceKind;
    ThreadPool pool(4);
    std::string text;
    std::uint64_t lines = 0;
    for (; text.size() < kPooledScanMinBytes + 64; ++lines) {
        text += fmt::format("cp $M{0} $P{0}x $PK0{0} $C{0}$D{0}\n", lines + 1);
    }
    // If the text were read as a single range, the comparisons below would hold without testing
    // anything, so the test stops here in that case.
    ASSERT_GT(pool_ranges(text.size(), pool).size(), 1u);
    // Taking 0 to 11 bytes off the end changes the length from which the ranges are computed,
    // which can move their bounds within a line. It also ends the text itself at different places
    // in the last references.
    for (std::size_t cut = 0; cut < 12; ++cut) {
        const std::string_view part = std::string_view(text).substr(0, text.size() - cut);
        const ReservedIds one = ReservedIds::in_text(part);
        const ReservedIds pooled = in_ranges(part, pool);
        // Goes one past the last number written, so an identifier that appears nowhere in the text
        // is compared too.
        for (std::uint64_t id = 1; id <= lines + 1; ++id) {
            for (const K kind : {K::Macro, K::Path, K::Package, K::Compile, K::Directory}) {
                ASSERT_EQ(pooled.contains(kind, id), one.contains(kind, id)) << part.size() << " " << id;
            }
        }
    }
    // What the pool's reading reserves, restoring would read: a macro per line, no path (glued
    // letter), no package (leading zero), and compile parts glued to a directory reference.
    const ReservedIds pooled = in_ranges(text, pool);
    EXPECT_TRUE(pooled.contains(K::Macro, lines));
    EXPECT_FALSE(pooled.contains(K::Path, 1));
    EXPECT_FALSE(pooled.contains(K::Package, 1));
}

TEST(DictionaryManager, ReservedIdentifiersAreNeverHandedOut) {
    DictionaryManager manager;
    // Reserved numbers are skipped one by one, kind by kind, not as a range: with 1 and 3 taken,
    // macros get "$M2" and then "$M4". Paths start at 3 because 1 and 2 are both in the text.
    manager.reserve_references_of("cp $P1 $P2 && echo $PK1 $M1 $M3 $C1 $C2");
    EXPECT_EQ(manager.register_path("/srv/app/first/x"), "$P3");
    EXPECT_EQ(manager.register_path("/srv/app/second/x"), "$P4");
    EXPECT_EQ(manager.register_package("left-pad"), "$PK2");
    EXPECT_EQ(manager.register_macro("a repeated block"), "$M2");
    EXPECT_EQ(manager.register_macro("another repeated block"), "$M4");
    manager.register_compile_parts({"-I/usr/local/include"});
    EXPECT_EQ(export_dictionary(manager).flags, (StringMap{{"$C3", "-I/usr/local/include"}}));
}

// A text without references reserves nothing, in place of what an earlier text reserved.
TEST(DictionaryManager, ATextWithoutReferencesReservesNothing) {
    // The last text comes close to references without having one: a "$" alone, a letter that is no
    // kind, and a number with a leading zero.
    const std::vector<std::string_view> texts = {"no references here", "", "$ alone, $Q1 and $P01"};
    for (const std::string_view text : texts) {
        EXPECT_TRUE(ReservedIds::in_text(text).empty()) << text;
        DictionaryManager manager;
        manager.reserve_references_of("cp $P1 $P2");
        // The second call replaces the reservations of the first instead of adding to them, so
        // "$P1" is free again.
        manager.reserve_references_of(text);
        EXPECT_EQ(manager.register_path("/srv/app/first/x"), "$P1") << text;
    }
    EXPECT_FALSE(ReservedIds::in_text("cp $P1").empty());
}

// A text made only of references reserves every one of them; the dictionary still hands out
// distinct identifiers, past the reserved run, on every thread.
TEST(DictionaryManagerConcurrency, ThreadsPassOverAMillionReservedIdentifiers) {
    std::string text;
    // No separators are needed, since each "$" ends the number before it. The numbers 1 to 1000000
    // fill 10000 whole blocks of 100, so a thread finds nothing usable in any of them.
    for (int n = 1; n <= 1000000; ++n) fmt::format_to(std::back_inserter(text), "$P{}", n);
    DictionaryManager manager;
    manager.reserve_references_of(text);
    const auto [ids_a, ids_b] = register_on_two_threads(manager);
    std::set<int> all(ids_a.begin(), ids_a.end());
    all.insert(ids_b.begin(), ids_b.end());
    EXPECT_EQ(all.size(), 300u);
    // A std::set is sorted, so its first element is the smallest identifier handed out; if that
    // one is past the reserved run, all of them are.
    EXPECT_GT(*all.begin(), 1000000);
}

// --- lanes: one registry per chunk of a parallel run ---

// What each of three lanes registers: lane 0 needs two blocks of paths, lane 1 a few paths and
// a macro, lane 2 two blocks; lane 1 also registers a path of lane 0.
std::vector<std::string> register_in_lane(DictionaryManager& lane, std::size_t k) {
    std::vector<std::string> references;
    const int count = k == 1 ? 10 : 150;
    for (int n = 0; n < count; ++n) references.push_back(lane.register_path(fmt::format("/lane{}/dir/{:04}", k, n)));
    // Lane 1 ends up with twelve references: ten paths at 0 to 9, the path of lane 0 at 10 and the
    // macro at 11. The test below reads them by these positions.
    if (k == 1) {
        references.push_back(lane.register_path("/lane0/dir/0007"));
        references.push_back(lane.register_macro("a block of lane one"));
    }
    return references;
}

TEST(DictionaryManagerConcurrency, EachLaneGetsTheSameReferencesHoweverTheLanesInterleave) {
    // Lanes registering one after another, in both orders, and on three threads at once.
    std::vector<std::vector<std::vector<std::string>>> runs;
    for (int run = 0; run < 3; ++run) {
        DictionaryManager manager;
        manager.open_lanes(3);
        std::vector<std::vector<std::string>> got(3);
        if (run < 2) {
            for (std::size_t i = 0; i < 3; ++i) {
                // Run 1 fills the lanes in the order 2, 1, 0. If block numbers were handed out on
                // first use, lane 2 would then begin at "$P1" and the lists would differ from run
                // 0.
                const std::size_t k = run == 0 ? i : 2 - i;
                got[k] = register_in_lane(manager.chunk_registry(k), k);
            }
        } else {
            std::vector<std::thread> threads;
            for (std::size_t k = 0; k < 3; ++k) {
                // `k` is captured by value because the loop goes on changing its own copy. The
                // threads write to different elements of `got`, which has its full size already.
                threads.emplace_back([&, k] { got[k] = register_in_lane(manager.chunk_registry(k), k); });
            }
            for (auto& thread : threads) thread.join();
        }
        runs.push_back(std::move(got));
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    // Lane k takes its n-th block at block n x 3 + k.
    const auto& lanes = runs[0];
    // Counting blocks from 0, block b starts at b x 100 + 1. Lane 0 takes blocks 0 and 3, so its
    // 101st path is "$P301"; lane 2 takes blocks 2 and 5 and goes from "$P201" to "$P501". Macros
    // are numbered by the same rule, which gives lane 1 "$M101" for its first.
    EXPECT_EQ(lanes[0][0], "$P1");
    EXPECT_EQ(lanes[0][99], "$P100");
    EXPECT_EQ(lanes[0][100], "$P301");
    EXPECT_EQ(lanes[1][0], "$P101");
    EXPECT_EQ(lanes[1][10], "$P111");  // lane 0's path again: an entry of lane 1's own
    EXPECT_EQ(lanes[1][11], "$M101");
    EXPECT_EQ(lanes[2][0], "$P201");
    EXPECT_EQ(lanes[2][100], "$P501");
}

TEST(DictionaryManagerLanes, ExportHoldsEveryLaneAndALaneReadsOnlyItsOwnEntries) {
    DictionaryManager manager;
    manager.open_lanes(2);
    DictionaryManager& first = manager.chunk_registry(0);
    DictionaryManager& second = manager.chunk_registry(1);
    EXPECT_EQ(first.register_path("/srv/app/shared/x"), "$P1");
    EXPECT_EQ(second.register_path("/srv/app/shared/x"), "$P101");
    EXPECT_EQ(second.register_package("left-pad"), "$PK101");
    manager.close_lanes();
    // The lane is still read through `first` after close_lanes, so closing must not destroy the
    // lanes. "$P101" belongs to the other lane, and an unknown reference comes back as it is.
    EXPECT_EQ(preview_path_reference(&first, "$P1"), "/.../x");
    EXPECT_EQ(preview_path_reference(&first, "$P101"), "$P101");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths, (StringMap{{"$P1", "/srv/app/shared/x"}, {"$P101", "/srv/app/shared/x"}}));
    EXPECT_EQ(dictionary.packages, (StringMap{{"$PK101", "left-pad"}}));
}

TEST(DictionaryManagerLanes, ManagerNumbersOnPastItsLanesAndRegistersNothingWhileTheyAreOpen) {
    DictionaryManager manager;
    manager.reserve_references_of("echo $P102");
    EXPECT_EQ(manager.register_path("/before/the/lanes"), "$P1");  // the thread's block ends at 100
    // The main thread holds the block 1 to 100, so the lanes begin behind it: lane 0 at 101 and
    // lane 1 at 201.
    manager.open_lanes(2);
    EXPECT_EQ(manager.chunk_registry(0).register_path("/in/lane/zero/a"), "$P101");
    EXPECT_EQ(manager.chunk_registry(0).register_path("/in/lane/zero/b"), "$P103");  // 102 is the input's
    EXPECT_EQ(manager.chunk_registry(1).register_path("/in/lane/one/a"), "$P201");
    // A thread without a block of the manager's own would take one the lanes number too.
    std::thread([&] { EXPECT_THROW(manager.register_path("/while/lanes/are/open"), std::logic_error); }).join();
    // An index past the last lane gives the manager itself, and so does any index used here once
    // the lanes are closed. Callers can therefore ask for a registry without knowing whether lanes
    // are open.
    EXPECT_EQ(&manager.chunk_registry(2), &manager);
    manager.close_lanes();
    EXPECT_EQ(&manager.chunk_registry(0), &manager);
    std::string after;
    // A new thread has no block yet and must reserve one. The lanes used the blocks up to 300, so
    // it starts at 301, and the lane opened afterwards starts at 401.
    std::thread([&] { after = manager.register_path("/after/the/lanes"); }).join();
    EXPECT_EQ(after, "$P301");
    // Lanes opened again number after everything handed out before, and the export keeps both runs.
    manager.open_lanes(1);
    EXPECT_EQ(manager.chunk_registry(0).register_path("/second/run/x"), "$P401");
    manager.close_lanes();
    // Six paths: one before the lanes, three in them, one after them and one in the second run.
    // The call that threw left no entry.
    EXPECT_EQ(export_dictionary(manager).paths.size(), 6u);
}

struct CompactCase {
    std::string path;
    std::string expected;
};

TEST(CompactPathWithDictionary, SplitsAtTheLastSeparator) {
    // The part before the last separator is registered, so the minimum of 10 bytes applies to that
    // part: "/usr/local" has exactly 10 and becomes "$P1", while "a/b" before "\\c.txt" is too
    // short. The separator itself is kept as written, which is why both "/" and "\\" appear after
    // the reference.
    const std::vector<CompactCase> cases = {
        {"src/components/Button.tsx", "$P1/Button.tsx"},
        {"C:\\work\\project\\main.c", "$P1\\main.c"},
        {"a/b.c", "a/b.c"},
        {"/x.c", "/x.c"},
        {"build/output/", "$P1"},
        {"a/b\\c.txt", "a/b\\c.txt"},
        {"C:\\work\\project/main.c", "$P1/main.c"},  // the last separator of either kind
        {"$P3/main.c", "$P3/main.c"},
        {"dir/", "dir/"},
        {"libcompression.so", "$P1"},          // no separator: registered whole
        {"/usr/local/include", "$P1/include"},
        {"/verylongfilename.c", "$P1"},        // the only separator is the first byte
        {"", ""},
    };
    for (const CompactCase& c : cases) {
        DictionaryManager manager;
        EXPECT_EQ(compact_path_with_dictionary(manager, c.path), c.expected) << c.path;
    }
}

// A path that would become a bare reference stays before a character that would continue the
// reference; a path whose reference is followed by its file name is compacted whatever follows.
TEST(CompactPathWithDictionary, NoBareReferenceBeforeACharacterThatContinuesIt) {
    // Following text matters by its first character. The superscript, fraction and circled
    // characters count as letters or numbers, so a bare "$P1" before them would be read as a
    // different key. In the last case "/file" stands between the number and the character, and the
    // path is compacted.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/verylongfilename", "\u00b2 y", "/verylongfilename"},
        {"/verylongfilename", "\u00bd", "/verylongfilename"},
        {"/verylongfilename", "\u2460", "/verylongfilename"},
        {"/verylongfilename", "\u24b6", "/verylongfilename"},
        {"build/output/", "x", "build/output/"},
        {"/verylongfilename", " y", "$P1"},
        {"/verylongfilename", "", "$P1"},
        {"/verylongdirectory/file", "\u00b2", "$P1/file"},
    };
    for (const auto& [path, following, expected] : cases) {
        SCOPED_TRACE(path + following);
        DictionaryManager manager;
        EXPECT_EQ(compact_path_with_dictionary(manager, path, following), expected);
        // compact_path_keeps has no manager to ask; it has to predict from the two texts alone
        // what the call above returned.
        EXPECT_EQ(compact_path_keeps(path, following), expected == path);
        // Runs on the manager that has already registered the path, so it finds the existing entry
        // and gives the same number again.
        EXPECT_EQ(compact_path_if_managed(&manager, path, following), expected);
    }
}

TEST(CompactPathWithDictionary, KeepsAgreesWithTheCompactedForm) {
    const std::vector<std::string> paths = {
        "src/main.c", "build/objects/main.o", "/usr/local/include/zlib.h", "C:\\tools\\bin\\cc.exe",
        "short/x", "a/b", "/x", "", "/", "$P1/main.c", "lib/$P2abcdefghij/x.c", "directory-name/",
        "/home/dev/projects/", "no-separator-at-all", "/srv/$P12/deep/x.c",
    };
    for (const std::string& path : paths) {
        DictionaryManager manager;
        // Only the agreement is checked, not a listed result. Whoever changes a length limit or a
        // test for "$" in one of the two functions has to change the other as well.
        EXPECT_EQ(compact_path_keeps(path), compact_path_with_dictionary(manager, path) == path) << path;
    }
}

// A null manager means that compaction is off, and the text comes back as given. The same three
// texts are then used with a manager, which shows that they were long enough to be replaced.
TEST(CompactPathWithDictionary, WrappersWithoutManagerCopyTheText) {
    EXPECT_EQ(compact_path_if_managed(nullptr, "src/components/Button.tsx"), "src/components/Button.tsx");
    EXPECT_EQ(register_package_if_managed(nullptr, "react-dom"), "react-dom");
    EXPECT_EQ(register_macro_if_managed(nullptr, "-DNDEBUG=1"), "-DNDEBUG=1");
    DictionaryManager manager;
    EXPECT_EQ(compact_path_if_managed(&manager, "src/components/Button.tsx"), "$P1/Button.tsx");
    EXPECT_EQ(register_package_if_managed(&manager, "react-dom"), "$PK1");
    EXPECT_EQ(register_macro_if_managed(&manager, "-DNDEBUG=1"), "$M1");
}

TEST(SignalWord, FindsSignalWordsInAnyCase) {
    // Words are found inside longer ones, as in "NullPointerException", and between letters
    // outside ASCII, but not when spaces separate their letters.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Build FAILED", true},      {"compile error", true},  {"NullPointerException", true},
        {"Warning: unused", true},   {"all good here", false}, {"", false},
        {"ÉCHEC: Error ÉTÉ", true},  {"faiL", true},           {"f a i l", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(contains_signal_word(text), expected) << text;
}

TEST(DictionaryError, DisplaysCodeAndDetail) {
    using K = DictionaryError::Kind;
    const std::vector<std::pair<K, std::string>> cases = {
        {K::TokenConflict, "E_DICT_TOKEN_CONFLICT:x"},      {K::TypeNotRegistered, "E_DICT_TYPE_NOT_REGISTERED:x"},
        {K::Serialization, "E_DICT_SERIALIZATION:x"},      {K::Io, "E_DICT_IO:x"},
        {K::EntryNotFound, "E_DICT_ENTRY_NOT_FOUND:x"},    {K::TypeNotFound, "E_DICT_TYPE_NOT_FOUND:x"},
    };
    for (const auto& [kind, display] : cases) {
        const DictionaryError error(kind, "x");
        // The code and the detail are joined by a colon. One side is a std::string, so the
        // characters are compared and not the pointers.
        EXPECT_EQ(error.what(), display);
        EXPECT_EQ(error.kind(), kind);
    }
}

// --- export ---

// Every exported path expands back to the text it was registered with.
void expect_round_trip(const DictionaryManager& manager, const Dictionary& dictionary) {
    for (const auto& [reference, path] : manager.path_entries().snapshot()) {
        // `path` is the registered text, while the dictionary's value may begin with a "$D"
        // reference. at() throws when the export has lost an entry, so a missing path fails the
        // test too.
        EXPECT_EQ(expand_references(dictionary, dictionary.paths.at(reference)), path) << reference;
    }
}

TEST(DictionaryExport, WithoutPathsStillCopiesTheOtherKinds) {
    DictionaryManager manager;
    manager.register_package("lodash.merge");
    manager.register_macro("repeated line of text");
    manager.register_compile_parts({"-I/opt/include/x"});
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_TRUE(dictionary.paths.empty());
    EXPECT_TRUE(dictionary.directories.empty());
    EXPECT_EQ(dictionary.packages, (StringMap{{"$PK1", "lodash.merge"}}));
    EXPECT_EQ(dictionary.macros, (StringMap{{"$M1", "repeated line of text"}}));
    EXPECT_EQ(dictionary.flags, (StringMap{{"$C1", "-I/opt/include/x"}}));
    EXPECT_TRUE(dictionary.files.empty());
    EXPECT_TRUE(dictionary.custom.empty());
    EXPECT_TRUE(dictionary.aliases.empty());
    // Exporting changes nothing that a later export can see, so it can be repeated on the same
    // manager.
    EXPECT_EQ(export_dictionary(manager), dictionary);
}

TEST(DictionaryExport, SixtyPathsShareOneDirectoryEntry) {
    DictionaryManager manager;
    StringMap expected_paths;
    for (const char* sub : {"a", "b"}) {
        for (int n = 1; n <= 30; ++n) {
            const std::string reference =
                manager.register_path(fmt::format("/home/user/project-alpha/src/{}/d{}", sub, n));
            // The entry goes to the deepest directory that all sixty paths share, not to "a" or
            // "b", although each of those holds thirty. The "$P" references stay the same; only
            // the values behind them get shorter.
            expected_paths[reference] = fmt::format("$D1/{}/d{}", sub, n);
        }
    }
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.directories, (StringMap{{"$D1", "/home/user/project-alpha/src"}}));
    EXPECT_EQ(dictionary.paths, expected_paths);
    expect_round_trip(manager, dictionary);
}

// Eleven paths under each of `dir`/a and `dir`/b make `dir` a directory entry when its
// name is long enough.
void register_busy_directory(DictionaryManager& manager, const std::string& dir) {
    for (const char* sub : {"a", "b"}) {
        // That makes 22 paths through `dir`. Eleven for each subdirectory is the smallest number
        // above the limit of ten.
        for (int n = 1; n <= 11; ++n) manager.register_path(fmt::format("{}/{}/f{}", dir, sub, n));
    }
}

TEST(DictionaryExport, APathOfSeveralLanesPassesThroughItsDirectoriesOnce) {
    // Six paths under each of two directories: a directory entry needs more than ten, which
    // counting each lane's entry would make.
    DictionaryManager manager;
    manager.open_lanes(2);
    for (std::size_t k = 0; k < 2; ++k) {
        for (const char* sub : {"a", "b"}) {
            // Two lanes register the same 12 paths, which makes 24 entries. Counted by entry, "a"
            // and "b" would have 12 each and pass the limit of ten; counted by distinct path they
            // have 6.
            for (int n = 1; n <= 6; ++n) {
                manager.chunk_registry(k).register_path(fmt::format("/home/user/project-alpha/src/{}/f{}", sub, n));
            }
        }
    }
    manager.close_lanes();
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths.size(), 24u);
    EXPECT_TRUE(dictionary.directories.empty());
}

TEST(DictionaryExport, ThePoolGivesTheSameMapsAsOneThread) {
    // Lanes whose entries spread over many shards, read in groups on the pool and merged; some
    // paths registered by two lanes, and enough under one directory to make it an entry.
    DictionaryManager manager;
    manager.open_lanes(3);
    for (std::size_t k = 0; k < 3; ++k) {
        for (int n = 0; n < 700; ++n) {
            manager.chunk_registry(k).register_path(fmt::format("/home/user/project-alpha/m{}/u{}/f{}.c", n % 7, n, k));
            // The offset of 500 makes neighbouring lanes share 200 texts: lane 0 has numbers 0 to
            // 699 and lane 1 has 500 to 1199. A shared text keeps one entry in each lane, so the
            // export still has 3 x 700 = 2100 macros.
            manager.chunk_registry(k).register_macro(fmt::format("a repeated block number {}", n + 500 * k));
        }
    }
    manager.close_lanes();
    ThreadPool pool(4);
    const DictionaryExport alone = export_dictionary_entries(manager);
    const DictionaryExport shared = export_dictionary_entries(manager, &pool);
    EXPECT_EQ(alone.paths.entries.size(), 2100u);
    EXPECT_EQ(alone.macros.entries.size(), 2100u);
    EXPECT_FALSE(alone.directories.entries.empty());
    // Entries are sorted by reference in the export without a pool. As the lists below must be
    // equal, merging the groups read on the pool has to restore that order.
    EXPECT_TRUE(std::is_sorted(alone.paths.entries.begin(), alone.paths.entries.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_EQ(shared.paths.entries, alone.paths.entries);
    EXPECT_EQ(shared.macros.entries, alone.macros.entries);
    EXPECT_EQ(shared.directories.entries, alone.directories.entries);
}

TEST(DictionaryExport, DirectoryNameLengthThreshold) {
    // The leading "/" is not part of the count: "/abcdefghijklmno" has 15 bytes after it and gets
    // no entry, while "C:/work/projects" has 16 and gets one.
    const std::vector<std::pair<std::string, StringMap>> cases = {
        {"/abcdefghijklmno", {}},                                   // full name of 15 bytes
        {"/abcdefghijklmnop", {{"$D1", "/abcdefghijklmnop"}}},      // 16 bytes
        {"C:/work/projects", {{"$D1", "C:/work/projects"}}},       // a drive keeps no leading "/"
        {"/srv/x/y/z/www/app", {{"$D1", "/srv/x/y/z/www/app"}}},
    };
    for (const auto& [dir, directories] : cases) {
        DictionaryManager manager;
        register_busy_directory(manager, dir);
        const Dictionary dictionary = export_dictionary(manager);
        EXPECT_EQ(dictionary.directories, directories) << dir;
        expect_round_trip(manager, dictionary);
    }
}

// A path's last component counts as the tree's node: with the paths through it when it is
// another path's directory, as an entry of its own when more than ten spellings of the path
// reach it, and as a child that keeps its directory from being taken for a file.
TEST(DictionaryExport, LastComponentsOfPathsCountAsNodes) {
    const std::string root = "/home/user/project-alpha";
    std::vector<std::string> eleven_files;
    for (int n = 1; n <= 11; ++n) eleven_files.push_back(fmt::format("{}/src/f{}", root, n));
    std::vector<std::string> gen_dir = eleven_files;  // "gen" a path itself and ten files' directory
    for (int n = 1; n <= 10; ++n) gen_dir.push_back(fmt::format("{}/gen/f{}", root, n));
    // With the ten files below it, "gen" itself is the eleventh path that reaches this node. That
    // puts it above the limit next to "src", and their common directory becomes the entry.
    gen_dir.push_back(root + "/gen");
    std::vector<std::string> spellings;  // eleven spellings of one file
    // The spellings differ in the number of slashes after the root, for example "///include" for n
    // = 3. They are eleven registered texts but one path once runs are collapsed. The round trip
    // below must still return every spelling with its own slashes.
    for (int n = 1; n <= 11; ++n) spellings.push_back(root + std::string(static_cast<std::size_t>(n), '/') + "include/config.h");
    const std::vector<std::pair<std::vector<std::string>, StringMap>> cases = {
        {eleven_files, {}},
        {gen_dir, {{"$D1", root}}},
        {spellings, {{"$D1", root + "/include/config.h"}}},
    };
    for (const auto& [paths, directories] : cases) {
        DictionaryManager manager;
        for (const std::string& path : paths) manager.register_path(path);
        const Dictionary dictionary = export_dictionary(manager);
        EXPECT_EQ(dictionary.directories, directories) << paths.back();
        expect_round_trip(manager, dictionary);
    }
}

TEST(DictionaryExport, NestedEntryIsWrittenRelativeToItsParent) {
    DictionaryManager manager;
    for (int n = 1; n <= 11; ++n) manager.register_path(fmt::format("/home/user/project-alpha/docs/d{}", n));
    register_busy_directory(manager, "/home/user/project-alpha/src/components/widgets");
    // Registering a known path again adds nothing; it is a way to get its reference for the
    // lookups below.
    const std::string deep = manager.register_path("/home/user/project-alpha/src/components/widgets/a/f1");
    const std::string doc = manager.register_path("/home/user/project-alpha/docs/d1");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.directories, (StringMap{{"$D1", "/home/user/project-alpha"},
                                                 {"$D2", "$D1/src/components/widgets"}}));
    // The longest matching directory is used, so the value starts with "$D2" and not with
    // "$D1/src/components/widgets".
    EXPECT_EQ(dictionary.paths.at(deep), "$D2/a/f1");
    EXPECT_EQ(dictionary.paths.at(doc), "$D1/docs/d1");
    expect_round_trip(manager, dictionary);
}

// Only top-level entries and entries nested one level deep rewrite paths: a deeper
// entry's value still begins with "$D" after one substitution. It is exported all the
// same, and every path expands back.
TEST(DictionaryExport, EntryNestedTwoLevelsDeepIsExportedButRewritesNothing) {
    DictionaryManager manager;
    const std::string root = "/home/user/project-alpha";
    const std::string widgets = root + "/src/components/widgets";
    for (int n = 1; n <= 11; ++n) manager.register_path(fmt::format("{}/docs/d{}", root, n));
    // Gives `widgets` a busy child of its own besides the group, so that it becomes an entry
    // between the root and the group.
    for (int n = 1; n <= 11; ++n) manager.register_path(fmt::format("{}/a/f{}", widgets, n));
    register_busy_directory(manager, widgets + "/forms-and-inputs-group");
    const std::string deepest = manager.register_path(widgets + "/forms-and-inputs-group/b/f3");
    const std::string middle = manager.register_path(widgets + "/a/f3");
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.directories, (StringMap{{"$D1", root},
                                                 {"$D2", "$D1/src/components/widgets"},
                                                 {"$D3", "$D2/forms-and-inputs-group"}}));
    // "$D3" would match more of this path, but it sits two levels below the root entry, so the
    // path is written with the next shorter one, "$D2".
    EXPECT_EQ(dictionary.paths.at(deepest), "$D2/forms-and-inputs-group/b/f3");
    EXPECT_EQ(dictionary.paths.at(middle), "$D2/a/f3");
    // Expansion follows the whole chain, "$D3" to "$D2" to "$D1", so a text that does use the
    // deepest entry is restored as well.
    EXPECT_EQ(expand_references(dictionary, "$D3/b/f3"), widgets + "/forms-and-inputs-group/b/f3");
    expect_round_trip(manager, dictionary);
    EXPECT_EQ(export_dictionary(manager), dictionary);
}

TEST(DictionaryExport, PrefixMustEndWhereAReferenceCannotContinue) {
    DictionaryManager manager;
    register_busy_directory(manager, "/opt/toolchain/include");
    const std::string old_dir = manager.register_path("/opt/toolchain/include-old/x");
    const std::string plural = manager.register_path("/opt/toolchain/includes/x");
    const std::string exact = manager.register_path("/opt/toolchain/include");
    const Dictionary dictionary = export_dictionary(manager);
    ASSERT_EQ(dictionary.directories, (StringMap{{"$D1", "/opt/toolchain/include"}}));
    // A "-" cannot belong to a reference, so "$D1-old/x" still reads as "$D1" followed by text.
    // With "includes" the result would be "$D1s/x", which names another key, and the path stays
    // whole.
    EXPECT_EQ(dictionary.paths.at(old_dir), "$D1-old/x");
    EXPECT_EQ(dictionary.paths.at(plural), "/opt/toolchain/includes/x");
    EXPECT_EQ(dictionary.paths.at(exact), "$D1");
    expect_round_trip(manager, dictionary);
}

TEST(DictionaryExport, DirectoryNumbersPassOverReservedOnes) {
    DictionaryManager manager;
    manager.reserve_references_of("cd $D1 && ls $D3");
    register_busy_directory(manager, "/opt/toolchain/include");
    register_busy_directory(manager, "/opt/toolchain/library");
    register_busy_directory(manager, "/srv/service/releases");
    const Dictionary dictionary = export_dictionary(manager);
    // Numbers 1 and 3 are in the input, so the three directories get 2, 4 and 5. "/opt/toolchain"
    // is too short for an entry, so the two directories below it each get one.
    EXPECT_EQ(dictionary.directories, (StringMap{{"$D2", "/opt/toolchain/include"},
                                                 {"$D4", "/opt/toolchain/library"},
                                                 {"$D5", "/srv/service/releases"}}));
    EXPECT_EQ(dictionary.paths.at(manager.register_path("/srv/service/releases/a/f1")), "$D5/a/f1");
    expect_round_trip(manager, dictionary);
}

TEST(DictionaryExport, PathsNotInNormalFormAreExportedAsRegistered) {
    DictionaryManager manager;
    register_busy_directory(manager, "/srv/builds/project");
    // Rewriting would change these texts. "//srv/builds/project/a/y.o" as "$D1/a/y.o" would come
    // back with a single leading slash, and the relative path without a leading "/" would gain
    // one.
    const std::vector<std::string> kept = {
        "/srv/builds/project\\a\\x.o",   // absolute, but with "\"
        "//srv/builds/project/a/y.o",    // absolute, but with "//"
        "relative\\dir\\file.txt",       // relative: never rewritten
        "srv/builds/project/a/z.o",
    };
    std::vector<std::string> references;
    for (const std::string& path : kept) references.push_back(manager.register_path(path));
    const Dictionary dictionary = export_dictionary(manager);
    ASSERT_EQ(dictionary.directories, (StringMap{{"$D1", "/srv/builds/project"}}));
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(dictionary.paths.at(references[i]), kept[i]);
    expect_round_trip(manager, dictionary);
}

TEST(DictionaryExport, AbsurdlyDeepPathDoesNotExhaustTheStack) {
    DictionaryManager manager;
    std::string deep;
    // 200000 components in a text of 400000 bytes. Building or walking the directory tree with one
    // call per level would need as many stack frames, so the export has to do it with a loop.
    for (int n = 0; n < 200000; ++n) deep += "/d";
    const std::string reference = manager.register_path(deep);
    const Dictionary dictionary = export_dictionary(manager);
    EXPECT_EQ(dictionary.paths.at(reference), deep);
    EXPECT_TRUE(dictionary.directories.empty());
}

TEST(NormalizeDictionaryPath, TurnsBackslashesAndCollapsesRuns) {
    // Separators of both kinds form one run: "b\\/\\c" becomes "b/c". A separator at the end is
    // kept, and a doubled one at the start becomes one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\a\\\\b", "C:/a/b"}, {"//server/share", "/server/share"}, {"", ""},
        {"C:\\build\\obj", "C:/build/obj"}, {"C:/build/obj", "C:/build/obj"}, {"a////b\\/\\c/", "a/b/c/"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_dictionary_path(text), expected) << text;
}

TEST(PreviewPathReference, ShortensRegisteredPathReferences) {
    DictionaryManager manager;
    const std::string lib = manager.register_path("/usr/local/lib/libz.so");
    const std::string windows = manager.register_path("C:\\tools\\bin\\cc.exe");
    const std::string two_parts = manager.register_path("directory/file");
    manager.register_package("some-package");
    // The preview keeps the start and the last component and puts "..." for what lies between.
    // "directory/file" has nothing in between, so its reference is returned, as are a package
    // reference and a number that was never registered.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {lib, "/.../libz.so"}, {windows, "C:/.../cc.exe"}, {two_parts, two_parts},
        {"$PK1", "$PK1"},      {"$P99", "$P99"},            {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(preview_path_reference(&manager, text), expected) << text;
    EXPECT_EQ(preview_path_reference(nullptr, lib), lib);
}

}  // namespace
}  // namespace brevora
