#pragma once
// The settings of the status-line path grouping, and the process-wide value that the path
// passes read.

#include <cstdint>

namespace brevora {

struct PathOptimizerOptions {
    // Fewest still unassigned lines that a first-level directory group needs.
    std::int64_t min_group_size = 2;
    // The same for groups inside a chosen directory.
    std::int64_t min_nested_group_size = 2;
    // Subtracted from every first-level saving.
    std::int64_t alias_entry_cost = 0;
    // The first-level savings must add up to at least this, else nothing is aliased.
    std::int64_t min_total_saving = 0;
    // Added to the cost of a nested alias.
    std::int64_t nested_alias_cost = 1;
    // Read by the VCS path dictionary pass only.
    std::int64_t min_reference_uses = 2;
    // When false the path passes return their input unchanged.
    bool enabled = true;
    // When false the grouping inside chosen directories is skipped.
    bool nested_groups = true;

    // A copy of the process-wide options (the defaults unless someone changed them).
    static PathOptimizerOptions current();
};

}  // namespace brevora
