#pragma once
// Buffers for the passes of one restore over a large text: the text a pass replaces is handed to
// the next pass to write into, its pages already mapped, instead of being freed and faulted in anew.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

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

    // Keeps the buffer of a text that is no longer needed, when it is larger than the one held.
    void give_back(std::string&& text) noexcept;

private:
    friend std::string pass_buffer(std::size_t size, std::size_t capacity);

    PassBufferScope* previous_;
    std::string spare_;
};

// An empty string to write a text of about `size` bytes into: the spare buffer of the thread's
// scope when `size` is at least kPassBufferMinBytes and the spare holds `size` bytes; else a new
// string with `capacity` bytes reserved, the pages of its first `size` of them mapped ahead
// (prefault_pages).
std::string pass_buffer(std::size_t size, std::size_t capacity);

// The parts joined in order, written into pass_buffer(size, capacity); `size` is their total
// length. The parts of a large text are copied side by side on the pool. `copied(i)`, when given,
// is called once part i is copied (on the thread that copied it), so that the caller can release
// what backs it while the rest is copied.
std::string joined_parts(std::span<const std::string_view> parts, std::size_t size, std::size_t capacity,
                         const std::function<void(std::size_t)>& copied = {});

}  // namespace brevora
