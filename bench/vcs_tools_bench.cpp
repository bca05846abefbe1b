// What the CVS, Bazaar, Fossil and Darcs modules cost: the log, status and diff entries of each
// tool on 1 MB and 10 MB of their kind (MB/s, and the 10 MB time as a multiple of the 1 MB time,
// which stays near 10 when the entry is linear).
//
// Run: vcs_tools_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "plugins/vcs_bzr_plugin/bzr_commands.hpp"
#include "plugins/vcs_cvs_plugin/cvs_commands.hpp"
#include "plugins/vcs_darcs_plugin/darcs_commands.hpp"
#include "plugins/vcs_fossil_plugin/fossil_commands.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using brevora::bench_support::generated;

// A unified diff of `files` hunks after `command`, each file headed by `file_header(i)`.
template <class FileHeader>
std::string unified_diff(std::string_view command, std::size_t bytes, FileHeader file_header) {
    return generated(command, bytes, [&](unsigned i) {
        // For i = 41 the header is followed by src/module1/file41.c and "@@ -51,7 +51,7 @@". The
        // hunk ends with "---", a removed line holding "--", and " =====", a context line. They
        // resemble a file header and a separator rule, so the diff entries also meet body lines
        // that look like structure.
        return fmt::format(
            "{0}--- src/module{1}/file{2}.c\n+++ src/module{1}/file{2}.c\n@@ -{3},7 +{3},7 @@\n int a = {2};\n"
            " int b = {3};\n-int c = 0;\n+int c = {3};\n int d = 4;\n---\n =====\n\n",
            file_header(i), i % 40, i, 10 + i % 300);
    });
}

std::string cvs_log(std::size_t bytes) {
    return generated("cvs log src/a.c", bytes, [](unsigned i) {
        // Days run from 1 to 28, which keeps every date valid. For i = 30 the record is revision
        // 1.30 of 2024-01-03 10:30:00 by user13 with "+3 -2".
        return fmt::format(
            "----------------------------\nrevision 1.{0}\ndate: 2024-01-{1:02} 10:{2:02}:00 +0000;  author: user{3};  "
            "state: Exp;  lines: +{4} -2;  commitid: 10000000000000{0};\nFix the parser of module {3}\n",
            i, i % 28 + 1, i % 60, i % 17, i % 9);
    });
}

std::string cvs_status(std::size_t bytes) {
    return generated("cvs status", bytes, [](unsigned i) {
        return fmt::format(
            "===================================================================\n"
            "File: file{0}.c          \tStatus: {1}\n\n   Working revision:\t1.{0}\t2024-01-15 10:00:00 +0000\n"
            "   Repository revision:\t1.{0}\t/srv/cvs/proj/src/file{0}.c,v\n   Sticky Tag:\t\t(none)\n"
            "   Sticky Date:\t\t(none)\n   Sticky Options:\t(none)\n\n",
            i, i % 3 == 0 ? "Locally Modified" : "Up-to-date");
    });
}

std::string cvs_diff(std::size_t bytes) {
    return unified_diff("cvs diff -u", bytes, [](unsigned i) {
        // The CVS preamble of each file: index line, rule, RCS path and revision. The "---" and
        // "+++" lines come from unified_diff.
        return fmt::format("Index: src/file{0}.c\n===================================================================\n"
                           "RCS file: /srv/cvs/proj/src/file{0}.c,v\nretrieving revision 1.{0}\n",
                           i);
    });
}

std::string bzr_log(std::size_t bytes) {
    return generated("bzr log", bytes, [](unsigned i) {
        return fmt::format(
            "------------------------------------------------------------\nrevno: {0}\n"
            "committer: User {1} <user{1}@example.org>\nbranch nick: trunk\n"
            "timestamp: Tue 2024-01-{2:02} 10:{3:02}:00 +0000\nmessage:\n  Fix the parser of module {1}\n  and its tests\n",
            100000 - i, i % 17, i % 28 + 1, i % 60);
    });
}

std::string bzr_status(std::size_t bytes) {
    return generated("bzr status --short", bytes, [](unsigned i) {
        // Each code is padded to four characters, so the paths line up. The modulus below must
        // follow the length of this array. As 40 is a multiple of 5, a given module always carries
        // the same code: module 0 is always " M  ".
        constexpr std::string_view kCodes[] = {" M  ", "+N  ", "?   ", " D  ", "R   "};
        return fmt::format("{}src/module{}/file{}.c\n", kCodes[i % 5], i % 40, i);
    });
}

std::string bzr_diff(std::size_t bytes) {
    return unified_diff("bzr diff", bytes, [](unsigned i) { return fmt::format("=== modified file 'src/file{}.c'\n", i); });
}

std::string fossil_timeline(std::size_t bytes) {
    return generated("fossil timeline", bytes, [](unsigned i) {
        // Record 0 is a date line, so the text opens with one, and seven check-ins follow each
        // date line.
        if (i % 8 == 0) return fmt::format("=== 2024-01-{:02} ===\n", i % 28 + 1);
        // Multiplying by 7919 gives each check-in its own id with changing digits, zero-padded to
        // ten hex digits: i = 1 prints [0000001eef]. At 10 MB the product still fits in 32 bits.
        return fmt::format("[{0:010x}] 2024-01-{1:02} 10:{2:02} [user{3}] Fix the parser of module {3}\n", i * 7919,
                           i % 28 + 1, i % 60, i % 17);
    });
}

std::string fossil_status(std::size_t bytes) {
    return generated("fossil status", bytes, [](unsigned i) {
        // Four words padded to eleven characters and one single-letter code with two spaces, so
        // the path does not start in a fixed column and both forms are exercised.
        constexpr std::string_view kWords[] = {"EDITED     ", "ADDED      ", "DELETED    ", "MISSING    ", "M  "};
        return fmt::format("{}src/module{}/file{}.c\n", kWords[i % 5], i % 40, i);
    });
}

std::string fossil_diff(std::size_t bytes) {
    return unified_diff("fossil diff", bytes, [](unsigned i) {
        // Only an index line and a rule stand before the "---" line here, without the RCS lines of
        // the CVS text.
        return fmt::format("Index: src/file{}.c\n==================================================================\n", i);
    });
}

std::string darcs_log(std::size_t bytes) {
    return generated("darcs log -s", bytes, [](unsigned i) {
        // The patch id is `i` as 40 hex digits, so ids differ only in their last digits. The
        // message runs over two lines, and the file summary follows it directly, told apart by its
        // deeper indentation and not by a blank line.
        return fmt::format(
            "patch {0:040x}\nAuthor: User {1} <user{1}@example.org>\nDate:   Tue Mar  5 10:{2:02}:00 CET 2024\n"
            "  * Fix the parser of module {1}\n  and its tests\n    M ./src/module{1}/file{0}.c -1 +2\n\n",
            i, i % 17, i % 60);
    });
}

std::string darcs_status(std::size_t bytes) {
    return generated("darcs whatsnew -s", bytes, [](unsigned i) {
        // "M! " is one character longer than the other codes, so the path starts in column 2 or 3.
        constexpr std::string_view kCodes[] = {"M ", "A ", "R ", "M! "};
        return fmt::format("{}./src/module{}/file{}.c -1 +2\n", kCodes[i % 4], i % 40, i);
    });
}

std::string darcs_diff(std::size_t bytes) {
    return unified_diff("darcs diff -u", bytes, [](unsigned i) {
        // The one header here without a rule of "=" signs: a single diff command line introduces
        // each file.
        return fmt::format("diff -rN -u old-repo/src/file{0}.c new-repo/src/file{0}.c\n", i);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Each row ties a label to a generator and the entry it feeds. All generators have one
    // signature, as do the entries, so the compiler does not notice a mismatched pair; it would
    // time an entry on another kind of text.
    const bench_support::ScalingRow rows[] = {
        {"compact_cvs_log_family_for_ai", cvs_log, compact_cvs_log_family_for_ai},
        {"compact_cvs_status_for_ai", cvs_status, compact_cvs_status_for_ai},
        {"compact_cvs_diff_for_ai", cvs_diff, compact_cvs_diff_for_ai},
        {"compact_bzr_log_family_for_ai", bzr_log, compact_bzr_log_family_for_ai},
        {"compact_bzr_status_for_ai", bzr_status, compact_bzr_status_for_ai},
        {"compact_bzr_diff_for_ai", bzr_diff, compact_bzr_diff_for_ai},
        {"compact_fossil_log_family_for_ai", fossil_timeline, compact_fossil_log_family_for_ai},
        {"compact_fossil_status_for_ai", fossil_status, compact_fossil_status_for_ai},
        {"compact_fossil_diff_for_ai", fossil_diff, compact_fossil_diff_for_ai},
        {"compact_darcs_log_family_for_ai", darcs_log, compact_darcs_log_family_for_ai},
        {"compact_darcs_status_for_ai", darcs_status, compact_darcs_status_for_ai},
        {"compact_darcs_diff_for_ai", darcs_diff, compact_darcs_diff_for_ai},
    };
    bench_support::print_scaling_rows(rows, bench_support::reps_from_arguments(argc, argv));
    return 0;
}
