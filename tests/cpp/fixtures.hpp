// Fixture files of the C++ tests (and benchmarks), kept under tests/data/<area>/; see tests/data/README.md.
// read_fixture("ansible/recap.txt") gives a file's bytes, fixture_files("ansible") the area's fixtures.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::testing_support {

// `text` with every "\n" made "\r\n": a fixture as a tool writes it on Windows.
inline std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The source tree's tests/data folder as the build knew it (test_data_dir.cpp).
const char* compiled_test_data_dir() noexcept;

// The tests/data folder: BREVORA_TEST_DATA (CTest sets it), else the source tree's folder
// compiled in, so that a test binary also runs on its own.
inline std::filesystem::path test_data_dir() {
    if (const char* dir = std::getenv("BREVORA_TEST_DATA"); dir != nullptr && *dir != '\0') return dir;
    return compiled_test_data_dir();
}

// The bytes of a file; throws std::runtime_error naming the file when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of tests/data/<relative>.
inline std::string read_fixture(std::string_view relative) { return read_file_bytes(test_data_dir() / relative); }

// Whether a file of a fixture folder is a fixture: its README and the script that made the
// fixtures (make_fixtures.*) are not.
inline bool is_fixture_file(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name != "README.md" && !name.starts_with("make_fixtures.");
}

// The fixture files directly in tests/data/<area>/, sorted by name; throws when the folder is missing.
inline std::vector<std::filesystem::path> fixture_files(std::string_view area) {
    const std::filesystem::path dir = test_data_dir() / area;
    if (!std::filesystem::is_directory(dir)) throw std::runtime_error("no fixture folder " + dir.string());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file() && is_fixture_file(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every fixture file under tests/data, in all folders, sorted by path.
inline std::vector<std::filesystem::path> all_fixture_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test_data_dir())) {
        if (entry.is_regular_file() && is_fixture_file(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace brevora::testing_support
