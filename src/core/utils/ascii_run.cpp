#include "core/utils/ascii_run.hpp"

#include <cstdint>
#include <cstring>

namespace brevora {

std::size_t skip_ascii(std::string_view text, std::size_t i) noexcept {
    const std::size_t n = text.size();
    // Four words joined before one test over long ASCII runs, then word by word to the first
    // byte that is not ASCII.
    while (i + 32 <= n) {
        std::uint64_t words[4];
        std::memcpy(words, text.data() + i, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) break;
        i += 32;
    }
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace brevora
