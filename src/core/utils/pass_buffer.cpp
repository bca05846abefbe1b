#include "core/utils/pass_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/utils/prefault.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

thread_local PassBufferScope* current_scope = nullptr;

// Buffers from this size on are freed by a pool worker: giving back their pages takes a while.
constexpr std::size_t kFreeBesideBytes = std::size_t{8} << 20;
// At most this many bytes of the process wait for a worker to free them (the workers may be busy
// with other calls); a buffer past that is freed at once.
constexpr std::size_t kMaxWaitingBytes = std::size_t{512} << 20;
std::atomic<std::size_t> waiting_bytes{0};

// Frees the text's buffer, on a pool worker when it is large and the pool has more than one.
void free_beside(std::string&& text) noexcept {
    std::string dropped = std::move(text);
    const std::size_t bytes = dropped.capacity();
    if (bytes < kFreeBesideBytes || ThreadPool::global_thread_count() < 2) return;
    if (waiting_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxWaitingBytes) {
        waiting_bytes.fetch_sub(bytes, std::memory_order_relaxed);
        return;
    }
    try {
        ThreadPool::global().detach([buffer = std::move(dropped), bytes]() mutable {
            std::string().swap(buffer);
            waiting_bytes.fetch_sub(bytes, std::memory_order_relaxed);
        });
    } catch (...) {
        // Out of memory for the task: the buffer is freed here instead.
        waiting_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    }
}

// A pass's input is copied out in steps of this many bytes, its pages given back behind each.
constexpr std::size_t kReleaseStepBytes = std::size_t{256} << 10;

// Texts from this size on are joined side by side on the pool.
constexpr std::size_t kParallelJoinBytes = std::size_t{8} << 20;

// A run of parts and where in the joined text the first of them goes.
struct PartRun {
    std::size_t first;
    std::size_t end;
    std::size_t offset;
};

// The parts cut into about `count` runs of about equal length (a part is never split).
std::vector<PartRun> part_runs(std::span<const std::string_view> parts, std::size_t size, std::size_t count) {
    std::vector<PartRun> runs;
    const std::size_t step = size / count + 1;
    std::size_t offset = 0;
    PartRun run{0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        offset += parts[i].size();
        if (offset >= run.offset + step || i + 1 == parts.size()) {
            run.end = i + 1;
            runs.push_back(run);
            run = PartRun{i + 1, i + 1, offset};
        }
    }
    return runs;
}

}  // namespace

PassBufferScope::PassBufferScope() noexcept : previous_(current_scope) { current_scope = this; }

PassBufferScope::~PassBufferScope() {
    current_scope = previous_;
    free_beside(std::move(spare_));
}

void PassBufferScope::give_back(std::string&& text) noexcept {
    last_read_ = {};
    if (text.capacity() < kPassBufferMinBytes || text.capacity() <= spare_.capacity()) {
        free_beside(std::move(text));
        return;
    }
    free_beside(std::exchange(spare_, std::move(text)));
    spare_.clear();
}

bool last_read_of_pass_input(std::string_view text) noexcept {
    const PassBufferScope* scope = current_scope;
    return scope != nullptr && !text.empty() && text.data() == scope->last_read_.data() &&
           text.size() == scope->last_read_.size();
}

std::string pass_buffer(std::size_t size, std::size_t capacity) {
    PassBufferScope* scope = current_scope;
    if (scope != nullptr && size >= kPassBufferMinBytes && scope->spare_.capacity() >= size) {
        return std::exchange(scope->spare_, std::string());
    }
    std::string fresh;
    fresh.reserve(capacity);
    if (scope != nullptr && !scope->last_read_.empty()) {
        ask_huge_pages(fresh.data(), capacity);
    } else {
        prefault_pages(fresh.data(), std::min(size, capacity));
    }
    return fresh;
}

PassInputRelease::PassInputRelease(std::string_view text) noexcept
    : text_(text), last_read_(last_read_of_pass_input(text)), release_(text) {}

void PassInputRelease::append(std::string& out, std::string_view part) {
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto first = reinterpret_cast<std::uintptr_t>(part.data());
    if (!last_read_ || part.empty() || first < begin || first + part.size() > begin + text_.size()) {
        out.append(part);
        return;
    }
    // Copied in steps, each giving back what is read, so that the copy and the text are not both
    // held whole.
    const std::size_t to = first - begin + part.size();
    for (std::size_t at = first - begin; at < to;) {
        const std::size_t step_end = std::min(to, at + kReleaseStepBytes);
        out.append(text_.substr(at, step_end - at));
        at = step_end;
        release_.read_before(at);
    }
}

std::string joined_parts(std::span<const std::string_view> parts, std::size_t size, std::size_t capacity,
                         const std::function<void(std::size_t)>& copied) {
    std::string out = pass_buffer(size, capacity);
    if (size < kParallelJoinBytes || ThreadPool::global_thread_count() < 2) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            out += parts[i];
            if (copied) copied(i);
        }
        return out;
    }
    out.resize(size);
    ThreadPool& pool = ThreadPool::global();
    pool.map(part_runs(parts, size, pool.thread_count() * ThreadPool::kTasksPerWorker), [&](const PartRun& run) {
        char* at = out.data() + run.offset;
        for (std::size_t i = run.first; i < run.end; ++i) {
            if (!parts[i].empty()) std::memcpy(at, parts[i].data(), parts[i].size());
            at += parts[i].size();
            if (copied) copied(i);
        }
        return true;
    });
    return out;
}

}  // namespace brevora
