/*
 * Checks that md5_hex returns the expected lower-case hex digest for empty, plain, UTF-8 and
 * 1000-byte inputs.
 */
#include "core/utils/md5.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevora {
namespace {

TEST(Md5, WritesLowerCaseHexDigests) {
    // Without its explicit length of 3, the string with the NUL would stop after one byte and hash
    // as "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},  // embedded NUL counts
        {"\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {std::string(1000, 'x'), "398533d48111e9f664b1f64cb10c4b63"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(md5_hex(input), expected) << testing::PrintToString(input);
    }
}

}  // namespace
}  // namespace brevora
