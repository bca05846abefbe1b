// Throughput of escape stripping and of the literal matcher on synthetic 10 MB logs.
// Run: strip_ansi_bench (prints MB/s, best of several rounds).

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/text_utils.hpp"

namespace {

// Measures escape stripping and literal search on three generated logs: plain text, text with
// brackets but no escapes, and coloured text. Each log repeats a few fixed lines up to the target
// size. Line splitting and matcher construction happen outside the timed bodies, so report() sees
// only the work under test. Every body returns a number that ends up in the printed check value.
constexpr size_t kTargetBytes = 10u << 20;
constexpr int kRounds = 5;

// The list must not be empty, since the index is taken modulo its size.
std::string make_log(const std::vector<std::string>& lines) {
  std::string log;
  // The loop can overshoot the target by at most one line and its line feed. The extra 256 bytes
  // cover that for the lines used here, so the string does not reallocate while growing.
  log.reserve(kTargetBytes + 256);
  for (size_t i = 0; log.size() < kTargetBytes; ++i) {
    log += lines[i % lines.size()];
    log += '\n';
  }
  return log;
}

// Best throughput of `body` over kRounds runs; `sink` keeps the work observable.
template <typename Body>
void report(const char* name, size_t bytes, Body body) {
  double best = 0;
  size_t sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto begin = std::chrono::steady_clock::now();
    // The results of all rounds are added up: a body that returns 100 shows 500 after five rounds.
    sink += body();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
    best = std::max(best, static_cast<double>(bytes) / (1 << 20) / seconds.count());
  }
  std::printf("%-48s %10.1f MB/s   (check %zu)\n", name, best, sink);
}

}  // namespace

int main() {
  using brevora::LiteralMatcher;
  using brevora::LiteralMatchKind;
  using brevora::split_lines;

  const std::string plain = make_log({
      "src/core/pipeline.cpp:120:5: compiling module pipeline with flags -O2 -g",
      "test result: ok. 42 passed; 0 failed; 1 ignored; finished in 0.31s",
      "Downloading https://registry.example.org/packages/alpha-1.2.3.tar.gz",
  });
  const std::string bracketed = make_log({
      "2024-01-02T03:04:05Z [INFO] worker 7 picked job 1234 from queue default",
      "2024-01-02T03:04:06Z [WARN] retrying request to upstream (attempt 2 of 5)",
      "items[3] = values[7] + offset; // array access without colour codes",
  });
  // The third line contains no escape byte, only bracketed text that resembles colour codes.
  const std::string coloured = make_log({
      "\x1b[32m   Compiling\x1b[0m alpha v0.1.0 (/work/alpha)",
      "\x1b[1m\x1b[31merror\x1b[0m\x1b[1m: mismatched types\x1b[0m at src/main.rs:10:5",
      "[0;1mbold[0m line with a bare code and a [5m] timeout marker",
  });

  // The pairs hold pointers, so the 10 MB texts are not copied into the list.
  for (const auto& [name, text] : {std::pair{"plain", &plain}, std::pair{"brackets, no escapes", &bracketed},
                                   std::pair{"with escapes", &coloured}}) {
    const std::vector<std::string_view> lines = split_lines(*text);
    // The temporary label lives until the end of the full statement, so its c_str() stays valid
    // throughout report().
    report((std::string("strip_ansi whole text, ") + name).c_str(), text->size(),
           [&] { return brevora::strip_ansi(*text).size(); });
    report((std::string("strip_ansi_cow per line, ") + name).c_str(), text->size(), [&] {
      size_t total = 0;
      for (std::string_view line : lines) total += brevora::strip_ansi_cow(line).view().size();
      return total;
    });
  }

  // None of these keywords occurs in the plain lines, so the per-line test measures the cost of
  // ruling a line out.
  const LiteralMatcher keywords({"gcc", "g++", "make[", "error:", "warning:", "note:", "at ", "Traceback",
                                 "Exception", "Caused by:", "diff --git", "--- ", "+++ ", "SELECT",
                                 "INSERT", "UPDATE", "DELETE", "toml"});
  const LiteralMatcher severities({"error:", "warning:", "note:", "fatal error:"},
                                  {LiteralMatchKind::LeftmostFirst, false});
  const LiteralMatcher folded({"error", "warning", "exception", "traceback"},
                              {LiteralMatchKind::LeftmostLongest, true});
  const std::vector<std::string_view> plain_lines = split_lines(plain);
  report("literal is_match per line (18 keywords)", plain.size(), [&] {
    size_t hits = 0;
    for (std::string_view line : plain_lines) hits += keywords.is_match(line);
    return hits;
  });
  report("literal find_iter whole text (4 literals)", plain.size(), [&] {
    size_t hits = 0;
    // Adds the length of each match, not the number of matches.
    for (const auto& m : severities.find_iter(plain)) hits += m.end - m.start;
    return hits;
  });
  // In the coloured log only "error" is found, once in every second line of the three, which adds
  // 5 per occurrence.
  report("literal find_iter, ASCII case-insensitive", coloured.size(), [&] {
    size_t hits = 0;
    for (const auto& m : folded.find_iter(coloured)) hits += m.end - m.start;
    return hits;
  });
  return 0;
}
