#pragma once
// The classifier's answers for the texts classified so far in one call, so that a text met again
// (the single slice of a short input after its document seed, a repeated slice) is not scored anew.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/content_classifier/model.hpp"

namespace brevora {

// Confined to one thread. Line ends at the end of a text give the classifier no token, so a text
// with or without them gets the same answer.
class ClassificationMemo {
public:
    // The classifier's answer for `text`, remembered from an earlier call with the same text when
    // there was one. While BV_CC_DBG is set every call classifies, so that each writes its lines.
    Classification classify(std::string_view text);

private:
    struct Entry {
        std::string text;
        Classification answer;
    };
    // Texts are remembered up to this many bytes in all; later ones are classified every time.
    // Every worker of a parallel call keeps a memo, so this much is held once per worker.
    static constexpr std::size_t kMaxRememberedBytes = 1u << 20;

    std::unordered_multimap<std::size_t, std::size_t> by_hash_;  // hash of the text to its entry
    std::vector<Entry> entries_;
    std::size_t remembered_bytes_ = 0;
};

}  // namespace brevora
