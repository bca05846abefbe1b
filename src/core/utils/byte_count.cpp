/*
 * Counts matches in blocks of sixteen bytes where SSE2 is available, and one by one for the
 * remainder or on other targets. For 5000 bytes the outer loop runs twice, with 255 and then 57
 * steps, leaving 8 bytes to the last loop.
 */
#include "core/utils/byte_count.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

std::size_t count_byte(std::string_view text, char byte) noexcept {
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Each step adds 1 to a lane's byte counter per match; 255 steps at most before the
    // counters are summed, so that none wraps.
    constexpr std::size_t kStep = 16;
    constexpr std::size_t kStepsPerSum = 255;
    const __m128i wanted = _mm_set1_epi8(byte);
    const __m128i zero = _mm_setzero_si128();
    while (n - at >= kStep) {
        const std::size_t steps = std::min((n - at) / kStep, kStepsPerSum);
        __m128i lanes = zero;
        for (std::size_t s = 0; s < steps; ++s, at += kStep) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            // A matching lane compares to 0xFF, which is -1, so subtracting it adds 1.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
        }
        // Sums each half of eight counters separately; a half is at most 8 * 255 = 2040, so its
        // low 32 bits suffice.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; at < n; ++at) count += data[at] == byte ? 1 : 0;
    return count;
}

}  // namespace brevora
