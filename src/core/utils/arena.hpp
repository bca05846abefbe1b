// Bump arena for a run's short-lived texts and buffers, released all at once when the arena dies.
// One arena belongs to one thread (a run or a chunk worker); it is not safe to share.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <string_view>

namespace brevora {

class Arena {
 public:
  // The first block is allocated on the first use, so an unused arena costs nothing.
  explicit Arena(std::size_t initial_bytes = 64 * 1024)
      : resource_(initial_bytes, std::pmr::new_delete_resource()) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // A copy of `text` that lives as long as the arena. An empty text costs no allocation.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    auto* bytes = static_cast<char*>(resource_.allocate(text.size(), 1));
    std::memcpy(bytes, text.data(), text.size());
    return {bytes, text.size()};
  }

  std::pmr::memory_resource* resource() noexcept { return &resource_; }

  template <class T = std::byte>
  std::pmr::polymorphic_allocator<T> allocator() noexcept {
    return std::pmr::polymorphic_allocator<T>(&resource_);
  }

  // Frees every block at once; all views and pmr objects from this arena become invalid.
  void release() noexcept { resource_.release(); }

 private:
  std::pmr::monotonic_buffer_resource resource_;
};

}  // namespace brevora
