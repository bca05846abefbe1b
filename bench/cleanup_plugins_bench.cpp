// Cost of the privacy and noise_filter plugins on synthetic 10 MB build logs: can_handle per
// slice (both run on every slice) and redaction throughput with a secret every 100 lines.
// Run: cleanup_plugins_bench (best of several rounds).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_slicer/slice.hpp"
#include "plugins/noise_filter_plugin/noise_filter_plugin.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace {

using brevora::Plugin;
using brevora::Slice;

constexpr std::size_t kTargetBytes = 10u << 20;
constexpr std::size_t kLinesPerSlice = 20;
constexpr int kRounds = 5;

const std::vector<std::string> kBuildLines = {
    "[ 42%] Building CXX object src/core/CMakeFiles/core.dir/pipeline/compression_pipeline.cpp.o",
    "/usr/bin/c++ -DNDEBUG -I/work/src -O2 -g -std=c++20 -o CMakeFiles/core.dir/a.cpp.o -c /work/src/a.cpp",
    "/work/src/core/dictionary.cpp:120:5: warning: unused variable 'key_count' [-Wunused-variable]",
    "-- Looking for pthread_create in pthreads - not found",
    "Downloading https://registry.example.org/packages/alpha-1.2.3.tar.gz (token bucket: 5/s)",
    "test result: ok. 42 passed; 0 failed; 1 ignored; finished in 0.31s",
    "make[2]: Leaving directory '/work/build'",
    "  --> src/main.rs:14:9 | let value = map.get(&key).unwrap();",
};

const std::vector<std::string> kSecretLines = {
    "export GITHUB_TOKEN=ghp_FAKEfake0000FAKEfake1111FAKEfake2222",
    "DATABASE_URL=postgres://builder:fakepass@db.example.test/app",
    "curl -H 'Authorization: Bearer eyJhbGciOiJub25lIn0.eyJzdWIiOiJmYWtlIn0.ZmFrZXNpZ25hdHVyZQ'",
    "aws_access_key_id = AKIAFAKEFAKEFAKE0000",
};

// A 10 MB log; with `secret_every`, every that many lines one line holds a fake secret.
std::string make_log(std::size_t secret_every) {
    std::string log;
    log.reserve(kTargetBytes + 256);
    for (std::size_t i = 0; log.size() < kTargetBytes; ++i) {
        const bool secret = secret_every != 0 && i % secret_every == secret_every - 1;
        log += secret ? kSecretLines[(i / secret_every) % kSecretLines.size()] : kBuildLines[i % kBuildLines.size()];
        log += '\n';
    }
    return log;
}

// The log cut into slices of kLinesPerSlice lines, as paragraphs reach the plugins.
std::vector<std::string_view> slice_texts(std::string_view log) {
    std::vector<std::string_view> slices;
    std::size_t start = 0;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != '\n' || ++lines < kLinesPerSlice) continue;
        slices.push_back(log.substr(start, i + 1 - start));
        start = i + 1;
        lines = 0;
    }
    if (start < log.size()) slices.push_back(log.substr(start));
    return slices;
}

Slice slice_of(std::string_view text) {
    return Slice{brevora::CowText::borrowed(text), 1, 0, 1, 1, brevora::SliceFeatures{}, brevora::SliceType::Line};
}

template <typename Body>
double best_seconds(Body body, std::size_t& sink) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        sink += body();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
        best = std::min(best, seconds.count());
    }
    return best;
}

void can_handle_cost(const char* name, const Plugin& plugin, const std::vector<std::string_view>& slices) {
    std::size_t sink = 0;
    const double seconds = best_seconds(
        [&] {
            std::size_t claimed = 0;
            for (std::string_view text : slices) claimed += plugin.can_handle(slice_of(text)).first;
            return claimed;
        },
        sink);
    std::printf("%-44s %8.0f ns/slice  %8.1f MB/s  (%zu slices of %zu lines, check %zu)\n", name,
                seconds * 1e9 / static_cast<double>(slices.size()), kTargetBytes / 1048576.0 / seconds, slices.size(),
                kLinesPerSlice, sink);
}

}  // namespace

int main() {
    const brevora::PrivacyPlugin privacy = brevora::PrivacyPlugin::with_builtin_rules();
    const brevora::NoiseFilterPlugin noise;

    const std::string clean = make_log(0);
    const std::vector<std::string_view> clean_slices = slice_texts(clean);
    can_handle_cost("privacy can_handle, no secrets", privacy, clean_slices);
    can_handle_cost("noise_filter can_handle, no secrets", noise, clean_slices);

    const std::string secrets = make_log(100);
    const std::vector<std::string_view> secret_slices = slice_texts(secrets);
    can_handle_cost("privacy can_handle, a secret every 100 lines", privacy, secret_slices);
    std::size_t sink = 0;
    const double whole = best_seconds([&] { return brevora::redact_text(privacy, secrets).size(); }, sink);
    std::printf("%-44s %8.1f MB/s  (check %zu)\n", "redact_text, whole 10 MB text", kTargetBytes / 1048576.0 / whole, sink);
    const double sliced = best_seconds(
        [&] {
            std::size_t bytes = 0;
            for (std::string_view text : secret_slices) bytes += brevora::redact_text(privacy, text).size();
            return bytes;
        },
        sink);
    std::printf("%-44s %8.1f MB/s  (check %zu)\n", "redact_text, per slice", kTargetBytes / 1048576.0 / sliced, sink);
    return 0;
}
