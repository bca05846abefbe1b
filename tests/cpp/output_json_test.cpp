#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compression_pipeline/output_json.hpp"

namespace brevora {
namespace {

TEST(OutputJson, OneNonAsciiByteAnywhereMakesTheTextNonAscii) {
    // Texts long enough for the reads of several words at once, with the byte at every
    // position, the last ones included.
    const std::string plain(75, 'a');
    EXPECT_TRUE(OutputJson(plain).is_ascii());
    EXPECT_TRUE(OutputJson(std::string()).is_ascii());
    for (const char byte : {'\x80', '\xC3', '\xFF'}) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = byte;
            EXPECT_FALSE(OutputJson(text).is_ascii()) << at;
        }
    }
}

TEST(OutputJson, AWholeTextGivesBackItsPagesOnlyOnceEachPieceIsCopied) {
    // Texts just below, at and above the size from which the pages go piece by piece, and large
    // ones copied side by side; lines of different lengths, so that a piece copied from the wrong
    // place or after its pages went cannot match.
    for (const std::size_t size : {std::size_t{512} << 10, (std::size_t{512} << 10) - 1, (std::size_t{512} << 10) + 1,
                                   (std::size_t{256} << 10) * 5 + 4097, (std::size_t{9} << 20) + 123}) {
        std::string text;
        for (std::size_t line = 0; text.size() < size; ++line) text += "line " + std::to_string(line * 7919) + "\n";
        text.resize(size);
        std::vector<char> copied(size);
        OutputJson(std::string(text)).move_to(copied.data());
        EXPECT_TRUE(std::string_view(copied.data(), size) == text) << size;
    }
}

}  // namespace
}  // namespace brevora
