// What the "vcs" plugin costs: can_handle per slice of other logs (the first line turns them
// away), the worst detection (an unclosed quote on the first line sends 10 MB through every
// probe and the scores), compress on VCS transcripts, compact_vcs_text at 1 and 10 MB, and a
// whole compress("x") call with and without override files (the plugin is built on every call).
// Run: vcs_router_bench

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/cpp/test_support.hpp"
#include "core/block_dedup/local_block_dedup.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Decimal megabytes, the same unit as the 1'000'000 and 10'000'000 byte inputs below, so a 10 MB
// text taking 0.5 s prints as 20 MB/s.
constexpr double kMB = 1e6;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Wraps borrowed text, so the caller's string has to outlive the slice; the callers below hold it
// in a local declared before any slice of it.
Slice slice_of(std::string_view text) {
    return Slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Paragraph};
}

// Built on the first call and shared by the sections below that use it. The sources supply no
// value, answer every lookup with nothing and ignore what the last callback is given, so the
// options do not depend on the directory the benchmark runs in.
const VcsPlugin& plugin() {
    static const VcsPlugin built(VcsConfigSources{
        std::nullopt, [](std::string_view) { return std::optional<std::string>{}; }, [](std::string_view) {}});
    return built;
}

// Lines of other tools' logs, each a slice of its own.
std::vector<std::string> other_log_slices() {
    std::vector<std::string> slices;
    for (unsigned i = 0; i < 20000; ++i) {
        // The four shapes alternate, 5000 slices each. For i = 4 the first gives "[  4%] Building
        // CXX object src/m4/f4.cpp.o".
        switch (i % 4) {
            case 0: slices.push_back(fmt::format("[{:3}%] Building CXX object src/m{}/f{}.cpp.o", i % 100, i % 40, i)); break;
            case 1: slices.push_back(fmt::format("/home/dev/src/m{}/f{}.cpp:12:5: error: use of undeclared x", i % 40, i)); break;
            case 2: slices.push_back(fmt::format("2024-01-15T10:30:{:02}Z INFO request {} served in 3 ms", i % 60, i)); break;
            default: slices.push_back("The committee met on Tuesday to review the draft of the annual report."); break;
        }
    }
    return slices;
}

void can_handle_on_other_logs() {
    const std::vector<std::string> texts = other_log_slices();
    std::vector<Slice> slices;
    // The slices are made only once `texts` is complete, since a growing vector could move the
    // strings they borrow from.
    for (const std::string& text : texts) slices.push_back(slice_of(text));
    // Printing this sum keeps the calls from being optimised away. It counts the warm-up and the
    // ten timed rounds, so a slice that is claimed every time adds 11.
    std::size_t claimed = 0;
    // This pass also builds the static plugin, which keeps its construction out of the timed
    // rounds.
    for (const Slice& slice : slices) claimed += plugin().can_handle(slice).first;  // warm-up
    const auto start = Clock::now();
    for (int round = 0; round < 10; ++round) {
        for (const Slice& slice : slices) claimed += plugin().can_handle(slice).first;
    }
    fmt::print("can_handle on other logs: {:.1f} ns per slice ({} claimed)\n",
               seconds_since(start) * 1e9 / (10.0 * static_cast<double>(slices.size())), claimed);
}

// A text that reaches every probe and the scores: a first line with an unclosed quote, then
// lines that no probe takes.
std::string worst_detection_text(std::size_t bytes) {
    std::string text = "It's a long transcript\n";
    // Stops at the first line that reaches `bytes`, so the text overshoots by less than one line;
    // the speed is therefore computed from text.size().
    for (unsigned i = 0; text.size() < bytes; ++i) {
        text += fmt::format("plain words number {} and some more words to read on this line\n", i);
    }
    return text;
}

void worst_detection() {
    const std::string text = worst_detection_text(10'000'000);
    const Slice slice = slice_of(text);
    const auto start = Clock::now();
    // A single run with no warm-up of its own. It relies on the plugin having been built earlier,
    // otherwise the construction would fall inside this measurement.
    const auto [match, confidence] = plugin().can_handle(slice);
    const double seconds = seconds_since(start);
    fmt::print("worst detection, 10 MB: {:.3f} s ({:.1f} MB/s), match {} {:.2f}\n", seconds,
               static_cast<double>(text.size()) / kMB / seconds, match, confidence);
}

// Echoed VCS transcripts of several kinds, repeated up to `bytes`.
std::string vcs_transcripts(std::size_t bytes) {
    std::string text;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        // Each record holds three commands that start a line with "git ". The last is a made-up
        // subcommand whose output has deep indentation and a run of three blank lines. The quoted
        // "git add" hint stands inside a line, so it does not count as a command when the text is
        // split.
        text += fmt::format(
            "git status\nOn branch feature/{0}\nChanges not staged for commit:\n"
            "  (use \"git add <file>...\" to update what will be committed)\n"
            "\tmodified:   src/module{1}/inner/file{0}.c\n\tmodified:   src/module{1}/inner/other{0}.c\n\n"
            "git log -1\ncommit {0:07x}abcdef0123456789\nAuthor: Dev <dev@example.test>\n"
            "Date:   Mon Jan 15 10:30:45 2024 +0100\n\n    fix the parser {0}\n\n"
            "git frobnicate --all\n        result line {0}\n\n\n\n        see src/module{1}/inner/file{0}.c\n",
            i, i % 40);
    }
    return text;
}

void compress_transcripts() {
    const std::string text = vcs_transcripts(10'000'000);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Cuts before each line that starts with "git "; the newline stays with the piece before it.
    // The first match is at "git log", as the opening "git status" has no newline ahead of it. The
    // next search begins at the "g" just found, so it cannot match the same newline again. What
    // follows the last match is not added: N records give 3N - 1 pieces.
    for (std::size_t at = text.find("\ngit ", 0); at != std::string::npos; at = text.find("\ngit ", start)) {
        pieces.push_back(std::string_view(text).substr(start, at + 1 - start));
        start = at + 1;
    }
    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    // One context serves all the pieces, so anything kept in the manager, the dedup or the arena
    // can carry over from one piece to the next.
    PluginCallContext ctx{&manager, dedup, arena, nullptr};
    std::size_t out_bytes = 0;
    const auto begin = Clock::now();
    for (const std::string_view piece : pieces) {
        for (const Token& token : plugin().compress(slice_of(piece), ctx).tokens) out_bytes += token.text.size();
    }
    const double seconds = seconds_since(begin);
    // `start` is where the last piece ends, hence the exact number of bytes compressed;
    // text.size() would also count the tail that was left out. An out/in below 1 means the tokens
    // hold less text than the input.
    fmt::print("compress on {} transcripts ({:.1f} MB): {:.1f} MB/s, out/in {:.3f}\n", pieces.size(),
               static_cast<double>(start) / kMB, static_cast<double>(start) / kMB / seconds,
               static_cast<double>(out_bytes) / static_cast<double>(start));
}

double compact_seconds(const std::string& text) {
    // A new manager and arena for each call, made before the clock starts, so that the 10 MB run
    // cannot profit from what the 1 MB run stored.
    DictionaryManager manager;
    Arena arena;
    const auto start = Clock::now();
    const std::string out = compact_vcs_text(plugin().options(), text, &manager, arena, false);
    const double seconds = seconds_since(start);
    // Looks at the result so that the call has a visible use; it comes after the time was taken.
    if (out.empty()) fmt::print("(empty)\n");
    return seconds;
}

void compact_text() {
    const std::string one = vcs_transcripts(1'000'000);
    const std::string ten = vcs_transcripts(10'000'000);
    const double one_s = compact_seconds(one);
    const double ten_s = compact_seconds(ten);
    fmt::print("compact_vcs_text: 1 MB {:.3f} s ({:.1f} MB/s), 10 MB {:.3f} s ({:.1f} MB/s), 10 MB / 1 MB = {:.1f}\n",
               one_s, static_cast<double>(one.size()) / kMB / one_s, ten_s,
               static_cast<double>(ten.size()) / kMB / ten_s, ten_s / one_s);
}

double microseconds_per_compress() {
    constexpr int kCalls = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        // The pipeline and its plugins are made inside the loop on purpose: their construction is
        // part of the cost being measured. A total of 0.2 s over the 2000 calls comes out as 100
        // us per call.
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        (void)pipeline.compress("x");
    }
    return seconds_since(start) * 1e6 / kCalls;
}

void compress_x() {
    const testing_support::TempDir none;
    const testing_support::TempDir with_files;
    // Both files must exist before the second measurement enters this directory. Their paths are
    // relative to the directory's root, while `none` stays empty.
    with_files.write("config/vcs_plugin.json", R"({"max_blank_lines": 2, "command_whitelists": {"git": ["st"]}})");
    with_files.write(".brevora/vcs_plugin.toml", "compact_leading_ws = false\n[signatures]\nhg = [\"changeset:\"]\n");
    double plain = 0;
    double layered = 0;
    {
        const testing_support::CurrentDirGuard cwd(none.path());
        // A full round of 2000 calls whose result is dropped, so first-use costs are not charged
        // to the plain figure, which is measured before the layered one.
        microseconds_per_compress();  // warm-up
        plain = microseconds_per_compress();
    }
    {
        // The first guard's block has ended by now, so the two directory changes never nest, and
        // both guards are gone before the temporary directories are destroyed.
        const testing_support::CurrentDirGuard cwd(with_files.path());
        layered = microseconds_per_compress();
    }
    fmt::print("compress(\"x\"): {:.1f} us without override files, {:.1f} us with a repo and a local file\n", plain,
               layered);
}

}  // namespace

int main() {
    // Has to stay first: its warm-up builds the shared plugin that the next three sections use
    // inside their timed regions.
    can_handle_on_other_logs();
    worst_detection();
    compress_transcripts();
    compact_text();
    compress_x();
    return 0;
}
