#pragma once
// Buffers for the passes of one restore over a large text: the text a pass replaces is handed to
// the next pass to write into, its pages already mapped, instead of being freed and faulted in anew.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/utils/free_memory.hpp"

namespace brevora {

// Texts of at least this many bytes are written into a spare buffer when one is held.
inline constexpr std::size_t kPassBufferMinBytes = std::size_t{1} << 20;

// Holds one spare buffer for the passes run on the calling thread while it lives (scopes nest;
// the innermost one serves). What it holds at the end is freed with it; large buffers it lets go
// of are freed by a pool worker, off the restore's path (a few hundred megabytes at most wait
// for it; past that they are freed at once).
class PassBufferScope {
public:
    PassBufferScope() noexcept;
    ~PassBufferScope();
    PassBufferScope(const PassBufferScope&) = delete;
    PassBufferScope& operator=(const PassBufferScope&) = delete;

    // Marks `text`, which the scope's owner gives back once the pass about to run is done, as that
    // pass's input: the pass reads it for the last time (last_read_of_pass_input).
    void read_last(std::string_view text) noexcept { last_read_ = text; }
    // Keeps the buffer of a text that is no longer needed, when it is larger than the one held.
    void give_back(std::string&& text) noexcept;

private:
    friend std::string pass_buffer(std::size_t size, std::size_t capacity);
    friend bool last_read_of_pass_input(std::string_view text) noexcept;

    PassBufferScope* previous_;
    std::string spare_;
    std::string_view last_read_;
};

// Whether `text` is the whole input of the thread's running pass (PassBufferScope::read_last), so
// that a step which reads it whole and is the pass's last reader of it may give back the pages
// of what it has read (release_pages) as it goes. A pass hands its whole input to such a step
// only as its last read of it.
bool last_read_of_pass_input(std::string_view text) noexcept;

// An empty string to write a text of about `size` bytes into: the spare buffer of the thread's
// scope when `size` is at least kPassBufferMinBytes and the spare holds `size` bytes; else a new
// string with `capacity` bytes reserved, the pages of its first `size` of them mapped ahead
// (prefault_pages), unless a pass's input is marked read for the last time: that pass may give
// back its input's pages as it writes, so its output's pages are mapped as they are written.
std::string pass_buffer(std::size_t size, std::size_t capacity);

// Copies a text out front to back and, when the text is the whole input of the thread's running
// pass (last_read_of_pass_input), gives back its pages behind the copy; for any other text it
// only copies.
class PassInputRelease {
public:
    explicit PassInputRelease(std::string_view text) noexcept;
    // Appends `part` to `out`. When `part` is a piece of the text, no byte of the text before its
    // end is read again.
    void append(std::string& out, std::string_view part);

private:
    std::string_view text_;
    bool last_read_;
    ReadPagesRelease release_;
};

// The parts joined in order, written into pass_buffer(size, capacity); `size` is their total
// length. The parts of a large text are copied side by side on the pool. `copied(i)`, when given,
// is called once part i is copied (on the thread that copied it), so that the caller can release
// what backs it while the rest is copied.
std::string joined_parts(std::span<const std::string_view> parts, std::size_t size, std::size_t capacity,
                         const std::function<void(std::size_t)>& copied = {});

}  // namespace brevora
