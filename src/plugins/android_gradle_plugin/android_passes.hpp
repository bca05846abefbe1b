#pragma once
// The two Android passes of the android_gradle plugin, each a function of its text: resource
// warnings of one package folded, environment dumps folded. Both rebuild their text from lines,
// every line followed by "\n".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

// Runs of six or more "warn: removing resource <pkg>:<type>/<name> without default value." lines
// of one package become "[RES_WARN_AGG: warn removing resource without default value; <pkg>:
// [<first>, ..., <last>] (total <n>)]"; shorter runs and other lines are copied.
// `feeds`, when not empty, holds the offsets of all line feeds of `text` (a slice's line table).
std::string aggregate_resource_warnings(std::string_view text, std::span<const std::uint32_t> feeds = {});

// Runs of nine or more NAME=value lines (names of A-Z, 0-9 and "_") become "[ENV_BLOCK: <n> vars
// (key_info: ...)]", listing every variable when the run is the whole text, else only the job
// name, workspace, branch, build number, Android home and build time stamp; shorter runs and other
// lines are copied. The empty text comes back empty.
std::string fold_env_block(std::string_view text);

}  // namespace brevora
