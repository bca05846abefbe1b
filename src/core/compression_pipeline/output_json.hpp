#pragma once
// The output record's JSON put together from parts written apart: the token array's fragments
// (written per chunk), the dictionary's maps (written on the pool, the large ones in ranges)
// and the metadata object.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"

namespace brevora {

class ThreadPool;

// The dictionary's JSON object, as write_compression_output writes it, in pieces to be joined
// in order.
std::vector<std::string> write_dictionary_json(const DictionaryExport& exported, ThreadPool& pool);

// {"tokens":<token fragments>,"dictionary":<dictionary pieces>,"metadata":<metadata>}
std::string assemble_output_json(std::span<const std::string_view> token_fragments,
                                 std::span<const std::string> dictionary, std::string_view metadata);

}  // namespace brevora
