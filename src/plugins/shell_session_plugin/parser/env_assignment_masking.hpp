#pragma once
// The masking rule for the "NAME=value" lines that env, set and export print in a transcript:
// values of names that look secret, and long values that are no paths, are replaced.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The name and value of a line "NAME=value" (NAME: an ASCII letter or "_", then ASCII letters,
// digits and "_"; the value is the rest of the line, whatever its bytes); nothing otherwise.
struct EnvAssignment {
    std::string_view name;
    std::string_view value;
};
std::optional<EnvAssignment> parse_env_assignment(std::string_view line);

// A name is sensitive when, ASCII-lowercased, it holds "secret", "key", "token", "pass", "auth"
// or "cert". Masked are: sensitive names with a value of 1 to 10 bytes; names with "secret",
// "token" or "key" and a longer value; other sensitive names with a longer value, and other
// names with a value over 30 bytes, unless the value is a path (begins with "/" or holds ":\").
bool should_mask_env_value(const EnvAssignment& assignment);

// "NAME=[REDACTED]" for a value of at most 16 bytes, which would otherwise show much of
// itself; "NAME=" with the value's first four characters and "[REDACTED]" for a longer one.
std::string masked_env_assignment(const EnvAssignment& assignment);

}  // namespace brevora
