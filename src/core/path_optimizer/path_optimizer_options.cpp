/*
 * Hands out copies of one process-wide options value, created on first use and read under a shared
 * lock, so a caller's copy stays consistent.
 */
#include "core/path_optimizer/path_optimizer_options.hpp"

#include <mutex>
#include <shared_mutex>

namespace brevora {

namespace {

struct SharedOptions {
    std::shared_mutex lock;
    PathOptimizerOptions options;
};

SharedOptions& shared_options() {
    static SharedOptions shared;
    return shared;
}

}  // namespace

PathOptimizerOptions PathOptimizerOptions::current() {
    SharedOptions& shared = shared_options();
    std::shared_lock read(shared.lock);
    return shared.options;
}

}  // namespace brevora
