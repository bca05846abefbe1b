#pragma once
// Joining runs of adjacent text tokens: once per chunk (coalescing, which also drops empty
// runs) and once at the end of every run (merging).

#include <vector>

#include "core/output_record/compression_output.hpp"

namespace brevora {

// Every run of adjacent Text tokens becomes one Text token; other tokens keep their
// order. An empty Text token with no Text neighbour survives.
std::vector<Token> merge_adjacent_text_tokens(std::vector<Token> tokens);

// Every run of Text tokens becomes one Text token, and a run whose texts are all empty
// disappears; DictRef and Marker tokens keep their order and values.
std::vector<Token> coalesce_text_tokens(std::vector<Token> tokens);

}  // namespace brevora
