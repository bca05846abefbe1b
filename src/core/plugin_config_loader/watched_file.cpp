#include "core/plugin_config_loader/watched_file.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

// A file changed less than this long before it was looked at may change again without a new
// time stamp (file systems keep times in steps of up to two seconds), so it is read again.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;
// Paths remembered at most; past this the memory starts afresh.
constexpr std::size_t kMaxWatchedPaths = 64;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What tells one state of a file from another without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

struct Remembered {
    FileIdentity identity;
    bool settled = false;  // changed long enough before it was read
    std::shared_ptr<const std::string> text;
};

struct WatchedFiles {
    std::mutex mutex;
    std::unordered_map<std::string, Remembered> files;
};

WatchedFiles make_watched_files() { return {}; }
constinit const Lazy<WatchedFiles> kWatchedFiles{&make_watched_files};

std::string os_error_of(int error) { return os_error_text(std::error_code(error, std::system_category())); }

WatchedFile unreadable(std::string error) {
    WatchedFile file;
    file.state = WatchedFile::State::Unreadable;
    file.unreadable = std::move(error);
    return file;
}

WatchedFile missing(int error) {
    WatchedFile file;
    file.missing_error = error;
    return file;
}

// Reads the regular file at `path` unless what was remembered of it still holds.
WatchedFile read_regular(const std::filesystem::path& path, const struct stat& info, std::int64_t looked_at) {
    const FileIdentity identity = identity_of(info);
    WatchedFiles& watched = kWatchedFiles.get();
    const std::lock_guard lock(watched.mutex);
    auto found = watched.files.find(path.native());
    WatchedFile file;
    file.state = WatchedFile::State::Text;
    if (found != watched.files.end() && found->second.settled && found->second.identity == identity) {
        file.text = found->second.text;
        return file;
    }
    std::string text;
    try {
        text = read_utf8_file(path);
    } catch (const FileReadError& error) {
        if (found != watched.files.end()) watched.files.erase(found);
        return unreadable(error.what());
    }
    if (found != watched.files.end() && *found->second.text == text) {
        file.text = found->second.text;
    } else {
        file.text = std::make_shared<const std::string>(std::move(text));
    }
    if (found == watched.files.end()) {
        if (watched.files.size() >= kMaxWatchedPaths) watched.files.clear();
        found = watched.files.try_emplace(path.native()).first;
    }
    const bool settled = std::max(identity.modified, identity.changed) < looked_at - kSettledNanoseconds;
    found->second = Remembered{identity, settled, file.text};
    return file;
}

}  // namespace

std::string WatchedFile::error_text() const {
    return state == State::Missing ? os_error_of(missing_error) : unreadable;
}

WatchedFile look_at_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return missing(errno);
    if (S_ISDIR(info.st_mode)) return unreadable(os_error_of(EISDIR));
    if (S_ISFIFO(info.st_mode)) return unreadable(kNotRegularFileText);
    if (S_ISREG(info.st_mode)) {
        // Taken before the file is read: a change after the read has a time at or past it.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return read_regular(path, info, nanoseconds(now));
    }
    // A device or a socket: the reader's own answer, which never waits.
    try {
        read_utf8_file(path);
    } catch (const FileReadError& error) {
        return unreadable(error.what());
    }
    return unreadable(kNotRegularFileText);
}

}  // namespace brevora
