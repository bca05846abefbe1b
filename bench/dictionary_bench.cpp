// Timings of the dictionary: registering a million paths on one thread and on all
// threads (new and already known), exporting them, expanding a 10 MB text, and finding the
// references a 100 MB input writes itself.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_engine/placeholders.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/dictionary_manager/reserved_ids.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class Body>
double seconds(Body&& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* what, double elapsed, double items, const char* unit) {
    std::printf("%-52s %8.1f ms  %10.2f M%s/s\n", what, elapsed * 1e3, items / elapsed / 1e6, unit);
}

std::vector<std::string> make_paths(std::size_t count) {
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back(fmt::format("/home/builder/project/src/module{:03}/file{:07}.cpp", i % 1000, i));
    }
    return paths;
}

void register_on_threads(brevora::DictionaryManager& manager, const std::vector<std::string>& paths,
                         unsigned threads) {
    std::vector<std::thread> workers;
    const std::size_t share = (paths.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::size_t end = std::min(paths.size(), (t + 1) * share);
            for (std::size_t i = t * share; i < end; ++i) manager.register_path(paths[i]);
        });
    }
    for (auto& worker : workers) worker.join();
}

void bench_registration() {
    const std::vector<std::string> paths = make_paths(1'000'000);
    const double n = static_cast<double>(paths.size());
    {
        brevora::DictionaryManager manager;
        report("register_path, 1M new paths, 1 thread",
               seconds([&] { register_on_threads(manager, paths, 1); }), n, "paths");
        report("register_path, 1M known paths, 1 thread",
               seconds([&] { register_on_threads(manager, paths, 1); }), n, "paths");
        report("export_dictionary, 1M paths", seconds([&] { (void)brevora::export_dictionary(manager); }), n,
               "paths");
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    brevora::DictionaryManager manager;
    report(fmt::format("register_path, 1M new paths, {} threads", threads).c_str(),
           seconds([&] { register_on_threads(manager, paths, threads); }), n, "paths");
    report(fmt::format("register_path, 1M known paths, {} threads", threads).c_str(),
           seconds([&] { register_on_threads(manager, paths, threads); }), n, "paths");
}

void bench_expansion() {
    brevora::Dictionary dictionary;
    for (int n = 1; n <= 1000; ++n) {
        dictionary.paths[fmt::format("$P{}", n)] = fmt::format("/home/builder/project/src/module{:03}", n);
    }
    // 100 000 lines of 100 bytes, one reference each: 10 MB.
    std::string text;
    for (int line = 0; line < 100'000; ++line) {
        std::string row = fmt::format("[{:06}] compiling $P{}/file.cpp with flags", line, line % 1000 + 1);
        row.resize(99, '.');
        text += row;
        text += '\n';
    }
    const double mb = static_cast<double>(text.size());
    std::string expanded;
    report("expand_references, 10 MB, 100k references",
           seconds([&] { expanded = brevora::expand_references(dictionary, text); }), mb, "B");
    report("rehydrate_placeholders, 10 MB, 100k references",
           seconds([&] { expanded = brevora::rehydrate_placeholders(text, dictionary); }), mb, "B");

    brevora::CompressionOutput output;
    output.tokens.push_back(brevora::Token::make_text(text));
    output.dictionary = dictionary;
    const brevora::RehydrationPipeline pipeline(dictionary, {}, true,
                                                brevora::rehydration_expansion_limit(text.size()));
    report("RehydrationPipeline::run, 10 MB, 100k references", seconds([&] { expanded = pipeline.run(output); }),
           mb, "B");
}

// 1 000 000 lines of 100 bytes: 100 MB; `word(line)` stands in every line when given.
template <class Word>
std::string hundred_megabytes(Word word) {
    std::string text;
    text.reserve(100'000'000);
    for (int line = 0; line < 1'000'000; ++line) {
        std::string row = fmt::format("[{:07}] step {} done", line, word(line));
        row.resize(99, '.');
        text += row;
        text += '\n';
    }
    return text;
}

void bench_reserved_ids() {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"ReservedIds::in_text, 100 MB without \"$\"", hundred_megabytes([](int) { return "ok"; })},
        {"ReservedIds::in_text, 100 MB, \"$HOME\" every line", hundred_megabytes([](int) { return "$HOME"; })},
        {"ReservedIds::in_text, 100 MB, \"$M<n>\" every line",
         hundred_megabytes([](int line) { return fmt::format("$M{}", line + 1); })},
    };
    brevora::ReservedIds reserved = brevora::ReservedIds::in_text({});
    for (const auto& c : cases) {
        report(c.what, seconds([&] { reserved = brevora::ReservedIds::in_text(c.text); }),
               static_cast<double>(c.text.size()), "B");
    }
}

}  // namespace

int main() {
    bench_registration();
    bench_expansion();
    bench_reserved_ids();
    return 0;
}
