#pragma once
// File-system access of the configuration loaders: whole-file UTF-8 reads, existence
// tests and the directory of the running executable.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace brevora {

// A file that could not be read as UTF-8 text; what() is the operating system's
// error text, "not a regular file" (a FIFO, a device) or "stream did not contain valid UTF-8".
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error text of an entry that is neither a regular file nor a directory.
inline constexpr const char* kNotRegularFileText = "not a regular file";

// The operating system's text for an error: its description and "(os error {})".
std::string os_error_text(const std::error_code& error);

// The display form of a path: its bytes, with U+FFFD for what is not UTF-8.
std::string path_display(const std::filesystem::path& path);

// The whole file as text. Throws FileReadError; a directory gives the system's "Is a
// directory" text, any other entry that is not a regular file "not a regular file", without
// waiting for a writer or reading a device.
std::string read_utf8_file(const std::filesystem::path& path);

// Whether the file system reports an entry of any kind at `path` (links followed).
bool path_exists(const std::filesystem::path& path) noexcept;

// The directory that holds the running process's executable (for a Python host, the
// interpreter), when the system tells the executable's path and it has a parent.
std::optional<std::filesystem::path> running_executable_dir();

}  // namespace brevora
