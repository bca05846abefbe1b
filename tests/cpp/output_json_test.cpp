#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace brevora
