#include "core/plugin_config_loader/config_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

[[noreturn]] void throw_os_error(int error) {
    throw FileReadError(os_error_text(std::error_code(error, std::system_category())));
}

// Closes the descriptor when the read ends, however it ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string path_display(const std::filesystem::path& path) {
    return to_utf8_lossy(path.native());
}

std::string read_utf8_file(const std::filesystem::path& path) {
    // Opened without blocking, so that a FIFO without a writer cannot hold the call; only a
    // regular file is read, never a FIFO or a device that may never end.
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) throw_os_error(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw_os_error(errno);
    if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) throw FileReadError(kNotRegularFileText);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text)) throw FileReadError("stream did not contain valid UTF-8");
    return text;
}

bool path_exists(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::filesystem::path> running_executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path() || exe.parent_path() == exe) return std::nullopt;
    return exe.parent_path();
}

}  // namespace brevora
