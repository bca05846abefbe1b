// Throughput and ratios of path compaction on a 10 MB path-heavy log shaped like a
// `find /usr` listing: the smart_path plugin over one slice per line, and the text pass
// over the whole text. Run: smart_path_bench [listing-file] (a file replaces the synthetic
// listing; it is repeated or cut to about 10 MB), and the whole compression pipeline.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/text_slicer/slice.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/lines.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/smart_path_plugin/smart_path_plugin.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Builds or loads a listing of about 10 MB and measures path compaction on it in three independent
// ways. The first hands every line to the plugin as its own slice, the second passes the whole
// text to one function twice, and the third runs the complete pipeline. The first two each create
// their own dictionary manager, so paths learned in one do not speed up the other. Megabytes here
// are units of 1,048,576 bytes.
constexpr std::size_t kTargetBytes = 10u << 20;

// Directories and files in the way `find /usr` walks them: each directory, then its entries.
std::string synthetic_listing() {
    const char* roots[] = {"/usr/share/doc", "/usr/lib/x86_64-linux-gnu", "/usr/include",
                           "/usr/share/locale", "/usr/lib/python3/dist-packages"};
    const char* subdirs[] = {"", "/include", "/lib/modules", "/share/man/man1", "/src/internal/detail"};
    std::string listing;
    // Root and subdirectory use the same index, so each root always meets the same subdirectory.
    // Package 7 gives index 2 and the base /usr/include/package-0007/lib/modules.
    for (std::size_t package = 0; listing.size() < kTargetBytes; ++package) {
        const std::string base =
            fmt::format("{}/package-{:04}{}", roots[package % 5], package, subdirs[package % 5]);
        listing += base + "\n";
        // Each base is followed by twelve files that share its prefix: numbers 0, 3, 6 and 9 end
        // in .h, the other eight in .so.1.
        for (std::size_t file = 0; file < 12; ++file) {
            listing += fmt::format("{}/file_{:02}.{}\n", base, file, file % 3 == 0 ? "h" : "so.1");
        }
    }
    return listing;
}

// Repeats the file's content until the target size is reached, then cuts at a line end.
std::string listing_from(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string once = buffer.str();
    // A file that cannot be opened also leaves the buffer empty and ends up here. Without this
    // exit the loop below would append nothing forever.
    if (once.empty()) return synthetic_listing();
    std::string listing;
    while (listing.size() < kTargetBytes) listing += once;
    // Searching from the target size onwards keeps the line that crosses it whole. If no line feed
    // follows, the text stays as it is.
    const std::size_t cut = listing.find('\n', kTargetBytes);
    if (cut != std::string::npos) listing.resize(cut + 1);
    return listing;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// Adds up the raw bytes of references and values for both maps, without any separators or other
// cost of a serialised form.
std::size_t dictionary_bytes(const Dictionary& dictionary) {
    std::size_t bytes = 0;
    for (const auto& [reference, value] : dictionary.paths) bytes += reference.size() + value.size();
    for (const auto& [reference, value] : dictionary.directories) bytes += reference.size() + value.size();
    return bytes;
}

// Compresses line by line against one shared manager, so a path seen early is already known to
// later lines. Export is timed apart from compression, and finish_run() then turns the collected
// tokens into the ratios.
void plugin_per_line(const std::string& listing) {
    const SmartPathPlugin plugin;
    DictionaryManager manager;
    LocalBlockDedup dedup{BlockDedupConfig{}};
    Arena arena;
    PluginCallContext ctx{&manager, dedup, arena, nullptr};
    RunResult run;
    run.start = Clock::now();
    const auto start = Clock::now();
    for (std::string_view line : split_lines_inclusive(listing)) {
        // The slice borrows its text from the listing, which must stay alive and unchanged
        // meanwhile. The numbers are the same for every line, whatever its position.
        const Slice slice{CowText::borrowed(line), 1, 0, 1, 1, SliceFeatures{}, SliceType::Line};
        // Tokens are moved into the run, so the measured time includes collecting them but not
        // copying their text.
        for (Token& token : plugin.compress_in_arena(slice, ctx).tokens) run.tokens.push_back(std::move(token));
    }
    const double compress_s = std::chrono::duration<double>(Clock::now() - start).count();
    const auto export_start = Clock::now();
    Dictionary dictionary = export_dictionary(manager);
    const double export_s = std::chrono::duration<double>(Clock::now() - export_start).count();
    // The sizes are taken before the dictionary is moved into finish_run(); afterwards its content
    // could no longer be relied on.
    const std::size_t dict_bytes = dictionary_bytes(dictionary);
    const std::size_t path_entries = dictionary.paths.size();
    const std::size_t directory_entries = dictionary.directories.size();
    const CompressionOutput out = finish_run(std::move(run), std::move(dictionary), listing.size());
    std::printf("smart_path, one slice per line: %.1f MB/s (export %.1f ms)\n",
                megabytes(listing.size()) / compress_s, export_s * 1e3);
    std::printf("  bytes %llu -> %llu, byte ratio %.3f, token ratio %.3f\n",
                static_cast<unsigned long long>(out.metadata.original_size),
                static_cast<unsigned long long>(out.metadata.compressed_size), out.metadata.compression_ratio,
                out.metadata.token_ratio);
    // The last ratio charges the dictionary to the output. With 10,000,000 input bytes, 4,000,000
    // compressed and 1,000,000 in the dictionary it is 0.500 instead of 0.400.
    std::printf("  dictionary: %zu paths, %zu directories, %zu bytes; byte ratio with it %.3f\n",
                path_entries, directory_entries, dict_bytes,
                static_cast<double>(out.metadata.compressed_size + dict_bytes) / listing.size());
}

// The whole compression: slicing, dispatch among the default plugins, export, metadata.
void full_pipeline(const std::string& listing) {
    // Pipeline and plugins are constructed before the clock starts, so their setup is not part of
    // the rate.
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const auto start = Clock::now();
    const CompressionOutput out = pipeline.compress(listing);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("compression pipeline: %.1f MB/s, byte ratio %.3f, token ratio %.3f, %zu paths, "
                "%zu directories\n",
                megabytes(listing.size()) / seconds, out.metadata.compression_ratio, out.metadata.token_ratio,
                out.dictionary.paths.size(), out.dictionary.directories.size());
}

// Both passes read the same listing and share the manager. The first has to enter the paths, the
// second finds them there, so the gap between the two rates shows the cost of registering.
void text_pass(const std::string& listing) {
    DictionaryManager manager;
    const auto start = Clock::now();
    const CowText out = compact_paths_in_text(listing, &manager);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto again = Clock::now();
    const CowText known = compact_paths_in_text(listing, &manager);  // every path known now
    const double known_s = std::chrono::duration<double>(Clock::now() - again).count();
    std::printf("compact_paths_in_text, whole text: %.1f MB/s first pass, %.1f MB/s known paths "
                "(%zu -> %zu bytes, again %zu)\n",
                megabytes(listing.size()) / seconds, megabytes(listing.size()) / known_s, listing.size(),
                out.view().size(), known.view().size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string listing = argc > 1 ? listing_from(argv[1]) : synthetic_listing();
    std::printf("input: %.1f MB, %zu lines\n", megabytes(listing.size()), line_count(listing));
    plugin_per_line(listing);
    text_pass(listing);
    full_pipeline(listing);
    return 0;
}
