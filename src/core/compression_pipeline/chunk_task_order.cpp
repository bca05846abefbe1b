#include "core/compression_pipeline/chunk_task_order.hpp"

#include <algorithm>
#include <functional>
#include <queue>

namespace brevora {

namespace {

// What a chunk's use and its share of the ordered pass cost, in reads of the same bytes.
constexpr double kUseCost = 3.5;
constexpr double kSettleCost = 0.1;

// The reads of the first `first` chunks, the uses of the first `early` ones, then the other
// reads and uses in chunk order.
std::vector<std::size_t> order_with(std::size_t n, std::size_t first, std::size_t early) {
    std::vector<std::size_t> order;
    order.reserve(2 * n);
    for (std::size_t k = 0; k < first; ++k) order.push_back(k);
    for (std::size_t k = 0; k < early; ++k) order.push_back(n + k);
    for (std::size_t k = first; k < n; ++k) order.push_back(k);
    for (std::size_t k = early; k < n; ++k) order.push_back(n + k);
    return order;
}

// When the last task ends when `workers` threads take `order` in turn, each the next task once
// it is free, a use waiting for its chunk to be settled.
double planned_end(std::span<const std::size_t> bytes, std::size_t workers, const std::vector<std::size_t>& order) {
    const std::size_t n = bytes.size();
    std::priority_queue<double, std::vector<double>, std::greater<>> free_at;
    for (std::size_t w = 0; w < workers; ++w) free_at.push(0.0);
    std::vector<double> read_end(n, 0.0);
    double settled = 0.0;  // when the ordered pass has settled chunk `next`
    std::size_t next = 0;
    double end = 0.0;
    for (const std::size_t task : order) {
        const double at = free_at.top();
        free_at.pop();
        double done = 0.0;
        if (task < n) {
            done = at + static_cast<double>(bytes[task]);
            read_end[task] = done;
        } else {
            const std::size_t k = task - n;
            for (; next <= k; ++next) {
                settled = std::max(settled, read_end[next]) + kSettleCost * static_cast<double>(bytes[next]);
            }
            done = std::max(at, settled) + kUseCost * static_cast<double>(bytes[k]);
        }
        end = std::max(end, done);
        free_at.push(done);
    }
    return end;
}

}  // namespace

std::vector<std::size_t> chunk_task_order(std::span<const std::size_t> bytes, std::size_t workers) {
    const std::size_t n = bytes.size();
    const std::size_t first = std::min(std::max<std::size_t>(workers, 1), n);
    std::vector<std::size_t> best = order_with(n, first, 0);
    double best_end = planned_end(bytes, std::max<std::size_t>(workers, 1), best);
    for (std::size_t early = 1; early < first; ++early) {
        std::vector<std::size_t> order = order_with(n, first, early);
        const double end = planned_end(bytes, std::max<std::size_t>(workers, 1), order);
        if (end < best_end) {
            best_end = end;
            best = std::move(order);
        }
    }
    return best;
}

}  // namespace brevora
