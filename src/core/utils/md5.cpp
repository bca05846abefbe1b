/*
 * Hashes the bytes with OpenSSL's one-shot digest call and spells the raw digest as hexadecimal
 * text, throwing when the call fails.
 */
#include "core/utils/md5.hpp"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>

namespace brevora {

std::string md5_hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    // High half first, so the byte 0xA7 becomes "a7".
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace brevora
