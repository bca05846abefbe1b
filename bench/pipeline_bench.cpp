// Whole-pipeline throughput with the default plugins: 1, 10 and 100 MB build logs and a 10 MB
// mixed log, on the parallel body and on the sequential body forced by a huge threshold.
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/utils/thread_pool.hpp"
#include "plugins/plugin_registry.hpp"

using namespace brevora;

namespace {

constexpr std::size_t kMB = 1000 * 1000;

std::string build_log(std::size_t bytes) {
    std::string text;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "[ " + std::to_string(i % 100) + "%] Building CXX object src/core/CMakeFiles/core.dir/module" + n +
                ".cpp.o\n";
        text += "/usr/bin/c++ -DNDEBUG -I/home/user/project/src -O3 -Wall -std=c++20 -fPIC -o "
                "src/core/CMakeFiles/core.dir/module" + n + ".cpp.o -c /home/user/project/src/core/module" + n +
                ".cpp\n";
        if (i % 7 == 0) {
            text += "/home/user/project/src/core/module" + n +
                    ".cpp:42:13: warning: unused variable 'x' [-Wunused-variable]\n   42 |     int x = 0;\n";
        }
        if (i % 50 == 0) text += "\n";
    }
    return text;
}

std::string mixed_log(std::size_t bytes) {
    std::string text;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0: text += "[2024-01-02T03:04:05." + std::to_string(i % 1000) + "Z] INFO request " + n + " served\n"; break;
            case 1: text += "Traceback (most recent call last):\n  File \"app/main.py\", line " + n + ", in run\n"; break;
            case 2: text += "{\"level\":\"warn\",\"msg\":\"slow query\",\"ms\":" + n + "}\n"; break;
            case 3: text += "    at com.example.Service.handle(Service.java:" + n + ")\n"; break;
            default: text += "plain progress line number " + n + "\n\n"; break;
        }
    }
    return text;
}

double seconds_for(const std::string& text, const PipelineConfig& config, std::size_t& compressed) {
    CompressionPipeline pipeline(config, default_plugins());
    const auto start = std::chrono::steady_clock::now();
    const CompressionOutput out = pipeline.compress(text);
    compressed = out.metadata.compressed_size;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_case(const char* name, const std::string& text) {
    PipelineConfig sequential;
    sequential.parallel_threshold = std::numeric_limits<std::uint64_t>::max();
    std::size_t parallel_bytes = 0;
    std::size_t sequential_bytes = 0;
    const double parallel_s = seconds_for(text, PipelineConfig{}, parallel_bytes);
    const double sequential_s = seconds_for(text, sequential, sequential_bytes);
    const double mb = static_cast<double>(text.size()) / kMB;
    std::printf("%-18s %7.1f MB  parallel %7.1f MB/s  sequential %7.1f MB/s  speed-up %4.2fx  ratio %.3f\n", name,
                mb, mb / parallel_s, mb / sequential_s, sequential_s / parallel_s,
                static_cast<double>(parallel_bytes) / text.size());
}

}  // namespace

int main() {
    std::printf("pool threads: %zu\n", ThreadPool::global().thread_count());
    // Builds the process-wide tables (patterns, classifier) outside the measured runs.
    std::size_t ignored = 0;
    seconds_for(mixed_log(kMB), PipelineConfig{}, ignored);
    run_case("build log 1 MB", build_log(1 * kMB));
    run_case("build log 10 MB", build_log(10 * kMB));
    run_case("build log 100 MB", build_log(100 * kMB));
    run_case("mixed log 10 MB", mixed_log(10 * kMB));
}
