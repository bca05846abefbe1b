#pragma once
// The line driver of the nodejs plugin: walks the lines of a text and hands each run of package
// install, TypeScript, ESLint, webpack, Jest or Vitest output to its compactor; per-test count
// lines and Vitest's "FAIL ... Tests failed" lines are dropped, every other line is copied.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevora::nodejs_plugin {

// The text with its tool runs compacted, every line ending in "\n" ("\r\n" becomes "\n").
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string apply_advanced_compression(std::string_view text, std::span<const std::uint32_t> feeds = {});

}  // namespace brevora::nodejs_plugin
