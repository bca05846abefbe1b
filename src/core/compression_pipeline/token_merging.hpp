#pragma once
// Merging runs of adjacent text tokens into one, as the pipeline does once at the
// end of every run.

#include <vector>

#include "core/compression_pipeline/compression_output.hpp"

namespace brevora {

// Every run of adjacent Text tokens becomes one Text token; other tokens keep their
// order. An empty Text token with no Text neighbour survives.
std::vector<Token> merge_adjacent_text_tokens(std::vector<Token> tokens);

}  // namespace brevora
