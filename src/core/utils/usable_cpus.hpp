// How many CPUs the process may keep busy: the CPUs it may run on, lowered by the CPU quota of
// its control group where one is set. Sizes the worker pool; at least 1 whatever the system says.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace brevora {

// The CPUs of the process's affinity mask (at least 1; the hardware threads when the mask
// cannot be read).
std::size_t affinity_cpu_count() noexcept;

// The CPUs a cgroup v2 "cpu.max" text grants ("<quota> <period>"): nothing for "max", an
// empty or malformed text, or a quota or period that is not a positive number.
std::optional<double> cpu_max_limit(std::string_view cpu_max) noexcept;

// The same for the cgroup v1 pair cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 is
// no limit).
std::optional<double> cfs_quota_limit(std::string_view quota, std::string_view period) noexcept;

// The smallest CPU limit on the path from the process's control group to the root of its
// hierarchy. `proc_cgroup` is the text of /proc/self/cgroup; `mount_root` holds the
// hierarchies (/sys/fs/cgroup). Missing or unreadable files set no limit.
std::optional<double> cgroup_cpu_limit(std::string_view proc_cgroup, const std::filesystem::path& mount_root);

// CPUs worth a worker: the affinity count, capped by a quota rounded up; never below 1.
std::size_t usable_cpu_count(std::size_t affinity_cpus, std::optional<double> quota_cpus) noexcept;

// usable_cpu_count of this process, read from the system on every call.
std::size_t usable_cpu_count();

}  // namespace brevora
