/*
 * Builds JSON errors with a position, or without one until an enclosing reader supplies it.
 */
#include "core/utils/json/json_error.hpp"

#include <fmt/format.h>

namespace brevora {

JsonError::JsonError(std::string message, std::size_t line, std::size_t column)
    : std::runtime_error(fmt::format("{} at line {} column {}", message, line, column)),
      message_(std::move(message)),
      line_(line),
      column_(column) {}

// Leaves line_ at 0, which has_position() reads as no position.
JsonError::JsonError(std::string message) : std::runtime_error(message), message_(std::move(message)) {}

JsonError JsonError::unpositioned(std::string message) {
    return JsonError(std::move(message));
}

}  // namespace brevora
