#include "core/utils/pass_buffer.hpp"

#include <algorithm>
#include <utility>

#include "core/utils/prefault.hpp"

namespace brevora {

namespace {

thread_local PassBufferScope* current_scope = nullptr;

}  // namespace

PassBufferScope::PassBufferScope() noexcept : previous_(current_scope) { current_scope = this; }

PassBufferScope::~PassBufferScope() { current_scope = previous_; }

void PassBufferScope::give_back(std::string&& text) noexcept {
    if (text.capacity() < kPassBufferMinBytes || text.capacity() <= spare_.capacity()) return;
    spare_ = std::move(text);
    spare_.clear();
}

std::string pass_buffer(std::size_t size, std::size_t capacity) {
    PassBufferScope* scope = current_scope;
    if (scope != nullptr && size >= kPassBufferMinBytes && scope->spare_.capacity() >= size) {
        return std::exchange(scope->spare_, std::string());
    }
    std::string fresh;
    fresh.reserve(capacity);
    prefault_pages(fresh.data(), std::min(size, capacity));
    return fresh;
}

}  // namespace brevora
