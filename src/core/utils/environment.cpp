#include "core/utils/environment.hpp"

#include <cstdlib>

#include "core/utils/utf8.hpp"

namespace brevora {

std::optional<std::string> process_env(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string_view> process_env_view(const char* name) noexcept {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

std::optional<std::string> env_utf8(std::string_view name, const EnvSource& source) {
    std::optional<std::string> value = source(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace brevora
