#include "core/utils/environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/utils/utf8.hpp"

namespace brevora {

std::optional<std::string> process_env(std::string_view name) {
    // A name of the usual length is terminated on the stack, without an allocation.
    constexpr std::size_t kStackName = 64;
    std::array<char, kStackName> stack_key{};
    std::string long_key;
    const char* key = stack_key.data();
    if (name.size() < kStackName) {
        std::memcpy(stack_key.data(), name.data(), name.size());
    } else {
        long_key.assign(name);
        key = long_key.c_str();
    }
    const char* value = std::getenv(key);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string_view> process_env_view(const char* name) noexcept {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

void process_env_views(std::span<const std::string_view> names, std::span<std::optional<std::string_view>> values) noexcept {
    for (std::optional<std::string_view>& value : values) value.reset();
    if (names.empty()) return;
    // Most entries are told apart by the first two bytes that every name begins with.
    std::size_t shared = std::min<std::size_t>(names[0].size(), 2);
    for (const std::string_view name : names) {
        while (shared > 0 && name.substr(0, shared) != names[0].substr(0, shared)) --shared;
    }
    const std::string_view begins = names[0].substr(0, shared);
    std::size_t left = names.size();
    for (char** entry = environ; entry != nullptr && *entry != nullptr && left > 0; ++entry) {
        const char* variable = *entry;
        // An entry shorter than `begins` ends at its terminator, where it differs.
        if (shared > 0 && (variable[0] != begins[0] || (shared > 1 && variable[1] != begins[1]))) continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names[i];
            // The first entry of a name is its value, as getenv takes it; strncmp stops at the
            // end of a shorter entry.
            if (values[i] || std::strncmp(variable, name.data(), name.size()) != 0 || variable[name.size()] != '=') {
                continue;
            }
            values[i] = std::string_view(variable + name.size() + 1);
            --left;
        }
    }
}

std::optional<std::string> env_utf8(std::string_view name, const EnvSource& source) {
    std::optional<std::string> value = source(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace brevora
