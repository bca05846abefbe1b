/*
 * Hands the memory of large strings from chunks already placed to chunks yet to ask, keeping at
 * most one string per outstanding ask.
 */
#include "core/compression_pipeline/reused_texts.hpp"

#include <utility>

namespace brevora {

namespace {

// Strings below this size are left to the heap, which reuses their memory anyway.
constexpr std::size_t kReusedBytes = std::size_t{256} << 10;

}  // namespace

std::string ReusedTexts::one_asked() {
    if (to_ask_ > 0) --to_ask_;
    // With 2 kept and 2 to ask, the count falls to 1 and one string goes.
    if (kept_.size() <= to_ask_) return {};
    std::string freed = std::move(kept_.back());
    kept_.pop_back();
    return freed;
}

std::string ReusedTexts::take(std::size_t capacity) {
    std::string taken;
    // Declared before the lock, so its memory is freed after the mutex is released.
    std::string freed;
    const std::lock_guard lock(mutex_);
    for (std::string& kept : kept_) {
        if (kept.capacity() < capacity) continue;
        std::swap(kept, kept_.back());
        taken = std::move(kept_.back());
        kept_.pop_back();
        break;
    }
    // Follows the search, so this chunk can still take a string that would otherwise be dropped.
    freed = one_asked();
    return taken;
}

void ReusedTexts::pass() {
    std::string freed;
    const std::lock_guard lock(mutex_);
    freed = one_asked();
}

void ReusedTexts::give(std::string&& text) {
    if (text.capacity() < kReusedBytes) return;
    std::string kept = std::move(text);
    kept.clear();
    const std::lock_guard lock(mutex_);
    if (kept_.size() < to_ask_) kept_.push_back(std::move(kept));
}

}  // namespace brevora
