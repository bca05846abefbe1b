#pragma once
// Optional user files read on every call through one stat: a file whose identity (device, inode,
// size, modification and change times) is unchanged hands back the text read before.

#include <filesystem>
#include <memory>
#include <string>

namespace brevora {

// What one look at an optional file found.
struct WatchedFile {
    enum class State { Missing, Unreadable, Text };
    State state = State::Missing;
    // Missing: the system's error number for why the path has no entry.
    int missing_error = 0;
    // Unreadable: the FileReadError text that read_utf8_file gives for the file.
    std::string unreadable;
    // Text: the whole file. While the file is unchanged, every look hands back this same object,
    // so that what was made of it can be kept beside it.
    std::shared_ptr<const std::string> text;

    // The text read_utf8_file's FileReadError would give for a file that is not Text.
    std::string error_text() const;
};

// The file at `path` as read_utf8_file would read it now, with the same error texts, after one
// stat. A FIFO or a directory is never opened. A regular file is read again only when its
// identity changed, or when it changed so recently that a second change within the file system's
// clock step could keep the identity.
WatchedFile look_at_file(const std::filesystem::path& path);

}  // namespace brevora
