// MD5 digests written as lower-case hexadecimal text.
// Used for content fingerprints, not for security.
#pragma once

#include <string>
#include <string_view>

namespace brevora {

// The 32 lower-case hexadecimal digits of the MD5 digest of the bytes of `data`.
std::string md5_hex(std::string_view data);

}  // namespace brevora
