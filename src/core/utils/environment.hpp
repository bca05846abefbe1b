// Environment variables read as UTF-8 text, through a source that tests can replace
// with a table of their own.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

// The raw bytes of one environment variable, or nothing when it is unset.
using EnvSource = std::function<std::optional<std::string>(std::string_view name)>;

// The source backed by the process environment.
std::optional<std::string> process_env(std::string_view name);

// The process environment's value of `name` where it stands, or nothing when it is unset: for
// checks made on every call that compare the value with ASCII texts and need no copy.
std::optional<std::string_view> process_env_view(const char* name) noexcept;

// process_env_view of each of `names` (none of them holding "="), in one walk of the environment:
// `values[i]` is the value of `names[i]`, as getenv would find it. The spans have equal sizes.
void process_env_views(std::span<const std::string_view> names, std::span<std::optional<std::string_view>> values) noexcept;

// The variable's value when it is set and valid UTF-8; a value that is not valid
// UTF-8 counts as unset. An empty value is a value.
std::optional<std::string> env_utf8(std::string_view name, const EnvSource& source = process_env);

}  // namespace brevora
