/*
 * Checks how many CPUs a process may count on and what follows from that number. Quota texts are
 * parsed into a limit, the limit is looked up along the control group path, and usable_cpu_count
 * combines it with the CPU affinity. The parsing and lookup tests use fixed texts and a temporary
 * directory, so they do not depend on the host; the affinity test asks the running system and pins
 * a forked child. The last test feeds worker counts to the choice of the pipeline body.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/utils/usable_cpus.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::TempDir;

TEST(UsableCpusTest, CpuMaxTexts) {
    // The limit is quota divided by period: 150000 / 100000 = 1.5. A missing period counts as
    // 100000, so "200000" alone gives 2. Both numbers must be positive whole numbers in range,
    // which rules out "1e5" and the twenty-digit quota.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"max 100000\n", std::nullopt},    {"150000 100000\n", 1.5}, {"50000 100000", 0.5},
        {" 300000   100000 \n", 3.0},       {"200000", 2.0},          {"", std::nullopt},
        {"max", std::nullopt},              {"garbage here", std::nullopt}, {"-1 100000", std::nullopt},
        {"0 100000", std::nullopt},         {"100000 0", std::nullopt},     {"100000 -5", std::nullopt},
        {"1e5 100000", std::nullopt},       {"99999999999999999999999 1", std::nullopt},
    };
    for (const auto& [text, limit] : cases) EXPECT_EQ(cpu_max_limit(text), limit) << '"' << text << '"';
}

TEST(UsableCpusTest, CfsQuotaTexts) {
    struct Case {
        const char* quota;
        const char* period;
        std::optional<double> limit;
    };
    // Here an empty period gives no limit, unlike the missing period of the one-line form above. A
    // quota of -1 means unlimited.
    const Case cases[] = {
        {"-1\n", "100000\n", std::nullopt}, {"50000\n", "100000\n", 0.5}, {"400000", "100000", 4.0},
        {"abc", "100000", std::nullopt},    {"50000", "", std::nullopt},  {"50000", "0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cfs_quota_limit(c.quota, c.period), c.limit) << c.quota << " " << c.period;
}

TEST(UsableCpusTest, QuotaCapsTheAffinityRoundedUpAndNeverBelowOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t affinity;
        std::optional<double> quota;
        std::size_t usable;
    };
    // A quota of 1.5 rounds up to 2 CPUs, and 0.01 to 1. A quota of 4 cannot raise an affinity of
    // 2. NaN, infinity and negative quotas are ignored, and an affinity of 0 still gives 1.
    const Case cases[] = {
        {8, std::nullopt, 8}, {8, 1.5, 2}, {8, 0.5, 1}, {8, 0.01, 1}, {2, 4.0, 2}, {8, 3.0, 3},
        {0, std::nullopt, 1}, {0, 0.5, 1}, {8, nan, 8}, {8, inf, 8},  {8, -2.0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usable_cpu_count(c.affinity, c.quota), c.usable)
            << c.affinity << " " << (c.quota ? std::to_string(*c.quota) : "none");
    }
}

TEST(UsableCpusTest, ReadsTheTightestLimitAlongTheControlGroupPath) {
    TempDir root;
    // Unified hierarchy: the parent's quota is tighter than the group's own.
    root.write("v2/cpu.max", "max 100000\n");
    root.write("v2/user.slice/cpu.max", "300000 100000\n");
    root.write("v2/user.slice/app.scope/cpu.max", "max 100000\n");
    // Version 1: a container sees its own group as the root of the cpu mount.
    root.write("v1/cpu,cpuacct/cpu.cfs_quota_us", "150000\n");
    root.write("v1/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    // These three files hold no usable limit, each for another reason; the lookup must pass over
    // them and over the absent directory "c" without failing.
    root.write("odd/cpu.max", "max\n");
    root.write("odd/a/cpu.max", "\x01\x02 not a number");
    root.write("odd/a/b/cpu.max", "0 0\n");
    struct Case {
        const char* dir;
        const char* proc_cgroup;
        std::optional<double> limit;
    };
    // The ".." steps at the start of a path must not lead out of the given root. In version 1 the
    // path /docker/abc does not exist below the mount, so the quota at the mount's root applies,
    // and the entry must name the cpu controller: "cpuacct" alone gives no limit.
    const Case cases[] = {
        {"v2", "0::/user.slice/app.scope\n", 3.0},
        {"v2", "0::/\n", std::nullopt},
        {"v2", "0::/../../user.slice/./app.scope\n", 3.0},
        {"v1", "12:pids:/docker/abc\n4:cpu,cpuacct:/docker/abc\n", 1.5},
        {"v1", "4:cpuacct:/docker/abc\n", std::nullopt},
        {"missing", "0::/user.slice\n4:cpu,cpuacct:/x\n", std::nullopt},
        {"odd", "0::/a/b/c\n", std::nullopt},
        {"odd", "garbage\n\n::\n:::\n0::\n\n", std::nullopt},
        {"v2", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cgroup_cpu_limit(c.proc_cgroup, root.path() / c.dir), c.limit) << c.dir << " " << c.proc_cgroup;
    }
}

TEST(UsableCpusTest, FollowsTheAffinityOfTheProcess) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The set is needed again below to choose a CPU for the child, so the test stops if it cannot
    // be read.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(affinity_cpu_count(), static_cast<std::size_t>(CPU_COUNT(&set)));
    EXPECT_LE(usable_cpu_count(), affinity_cpu_count());
    EXPECT_GE(usable_cpu_count(), 1u);
    // Pinned to one CPU (as under `taskset -c <cpu>`), a process counts one usable CPU.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first CPU the process is allowed to use, since CPU 0 may not be among them.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        const bool pinned = sched_setaffinity(0, sizeof one, &one) == 0;
        // The result travels as the exit status, because a failed expectation in the child would
        // not reach the parent. Leaving by _exit keeps the child from running the exit handlers
        // and flushing the buffers it shares in copy with the parent.
        _exit(pinned && affinity_cpu_count() == 1 && usable_cpu_count() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally, so that is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UsableCpusTest, TheParallelBodyNeedsMoreThanOneWorker) {
    const PipelineConfig defaults;
    struct Case {
        std::uint64_t n;
        std::size_t workers;
        PipelineBody body;
    };
    // Size and workers both count: 1 << 20 runs in parallel with two workers but not with one or
    // none, and 4096 stays sequential even with eight. A text of 100 takes the short body.
    const Case cases[] = {
        {1u << 20, 1, PipelineBody::Sequential}, {1u << 20, 0, PipelineBody::Sequential},
        {1u << 20, 2, PipelineBody::Parallel},   {1u << 30, 64, PipelineBody::Parallel},
        {100, 1, PipelineBody::Short},           {4096, 8, PipelineBody::Sequential},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_body(c.n, defaults, c.workers), c.body) << c.n << " " << c.workers;
}

}  // namespace
}  // namespace brevora
