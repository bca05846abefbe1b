#pragma once
// The output record's JSON put together from parts written apart: the token array's fragments
// (written per chunk), the dictionary's maps (written on the pool, the large ones in ranges)
// and the metadata object. The text is copied out once, on the pool, where the caller wants it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/token_json.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"

namespace brevora {

class ThreadPool;

// The JSON text of one output record, in fragments that follow one another.
class OutputJson {
public:
    // The whole text in one piece.
    explicit OutputJson(std::string whole);
    // {"tokens":<token fragments>,"dictionary":<dictionary pieces>,"metadata":<metadata>}; the
    // fragments borrow `token_pieces`, which the text keeps.
    OutputJson(std::vector<TokenJsonPiece> token_pieces, std::vector<std::string_view> token_fragments,
               std::vector<std::string> dictionary, std::string metadata);
    OutputJson(OutputJson&&) = default;
    OutputJson& operator=(OutputJson&&) = default;

    std::size_t size() const noexcept { return size_; }
    // Whether every byte is ASCII. A large text is read on the pool.
    bool is_ascii() const;
    // Writes the text to `out`, which has room for size() bytes. A large text is copied on
    // the pool.
    void copy_to(char* out) const;
    std::string str() const;
    // The same, moved out where the text is one piece already.
    std::string into_string() &&;

private:
    // `work(run)` for runs of fragments of a few MB each: on the pool for a large text, else
    // here; the results in order.
    template <class Work>
    auto over_runs(Work&& work) const;

    std::vector<TokenJsonPiece> token_pieces_;
    std::vector<std::string> owned_;
    std::vector<std::string_view> fragments_;
    std::size_t size_ = 0;
};

// The dictionary's JSON object, as write_compression_output writes it, in pieces to be joined
// in order.
std::vector<std::string> write_dictionary_json(const DictionaryExport& exported, ThreadPool& pool);

}  // namespace brevora
