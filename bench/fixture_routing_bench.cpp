// Which plugin the fixtures of tests/data reach through the compression pipeline: for each fixture
// folder, how many of its fixtures its own plugin wins, that is, the plugin the folder is named after
// ("vcs" for the folders under vcs/) gets more of the fixture's bytes than any other plugin.
//
// Run: fixture_routing_bench [--folder NAME] [--detail] [--file PATH]
//   --folder NAME  only the folder NAME (such as "yaml" or "vcs/git")
//   --detail       also each fixture: the bytes each plugin got, and whether it is won
//   --file PATH    instead, each slice of one file: its lines, its plugin and whether it was rewritten
// The folders routing/ and foreign/ hold outputs of many tools and have no plugin of their own:
// their rows are checked by plugin_routing_test instead.

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/cpp/fixtures.hpp"
#include "../tests/cpp/plugin_routing_support.hpp"

namespace {

using namespace brevora;
using namespace brevora::testing_support;

// The fixture folders below tests/data, with the plugin each is named after.
std::vector<std::pair<std::string, std::string>> fixture_folders() {
    std::vector<std::pair<std::string, std::string>> folders;
    for (const auto& entry : std::filesystem::directory_iterator(test_data_dir())) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "routing" || name == "foreign") continue;
        if (name != "vcs") {
            folders.emplace_back(name, name);
            continue;
        }
        for (const auto& tool : std::filesystem::directory_iterator(entry.path())) {
            if (tool.is_directory()) folders.emplace_back("vcs/" + tool.path().filename().string(), "vcs");
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Fixture files of a folder: fixture_files without the expected outputs that some folders keep.
std::vector<std::filesystem::path> folder_fixtures(std::string_view folder) {
    std::vector<std::filesystem::path> files;
    for (auto& file : fixture_files(folder)) {
        if (file.extension() != ".expected") files.push_back(std::move(file));
    }
    return files;
}

// Bytes per plugin over the slices of one fixture, largest first (ties by name); envelopes taken
// off before the slices are cut are not slices.
std::vector<std::pair<std::size_t, std::string>> bytes_per_plugin(const std::vector<SliceRun>& runs) {
    std::map<std::string, std::size_t> bytes;
    for (const SliceRun& run : runs) {
        if (!run.envelope) bytes[run.plugin] += run.bytes;
    }
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (auto& [plugin, count] : bytes) sorted.emplace_back(count, plugin);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return sorted;
}

// One line per slice of the file: lines, bytes, plugin, "rewritten" or "kept", first line.
void print_slices(const std::string& path) {
    for (const SliceRun& run : route_text(read_file_bytes(path))) {
        fmt::print("{:>5}-{:<5} {:>7} {:<18} {:<9} {}\n", run.first_line, run.last_line, run.bytes, run.plugin,
                   run.envelope ? "envelope" : run.rewritten ? "rewritten" : "kept", run.first_line_text.substr(0, 60));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    bool detail = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--detail") {
            detail = true;
        } else if (option == "--folder" && i + 1 < argc) {
            only = argv[++i];
        } else if (option == "--file" && i + 1 < argc) {
            print_slices(argv[++i]);
            return 0;
        } else {
            fmt::print(stderr, "usage: fixture_routing_bench [--folder NAME] [--detail] [--file PATH]\n");
            return 2;
        }
    }
    std::size_t total = 0;
    std::size_t total_won = 0;
    fmt::print("{:<24} {:>8} {:>6}\n", "folder", "fixtures", "won");
    for (const auto& [folder, own] : fixture_folders()) {
        if (!only.empty() && folder != only) continue;
        std::size_t won = 0;
        const std::vector<std::filesystem::path> files = folder_fixtures(folder);
        std::vector<std::string> lines;
        for (const auto& file : files) {
            const auto shares = bytes_per_plugin(route_text(read_file_bytes(file)));
            const bool wins = !shares.empty() && shares.front().second == own;
            won += wins ? 1 : 0;
            if (!detail) continue;
            std::string row = fmt::format("    {} {}:", wins ? "+" : "-", file.filename().string());
            for (const auto& [bytes, plugin] : shares) row += fmt::format(" {} {}", plugin, bytes);
            lines.push_back(std::move(row));
        }
        fmt::print("{:<24} {:>8} {:>6}\n", folder, files.size(), won);
        for (const std::string& line : lines) fmt::print("{}\n", line);
        total += files.size();
        total_won += won;
    }
    fmt::print("{:<24} {:>8} {:>6}\n", "all", total, total_won);
    return 0;
}
