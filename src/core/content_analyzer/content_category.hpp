// The thirty kinds of developer-tool output the content classifier tells apart, their names and
// the format plugins the dispatcher tries first for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brevora {

// The value order is the scoring and tie order of the classifier and the index of the name table.
enum class ContentCategory : std::uint8_t {
    cargo,
    gcc,
    test,
    git_diff,
    docker_k8s,
    node,
    web,
    java,
    spring_boot,
    maven,
    php_ruby,
    dotnet,
    helm,
    terraform,
    golang,
    web_log,
    python_traceback,
    bazel,
    gradle,
    xcode,
    ansible,
    pulumi,
    cloudformation,
    sql,
    db_log,
    unity_unreal,
    syslog,
    ci_log,
    cloud_log,
    generic_text,
};

inline constexpr std::size_t kContentCategoryCount = 30;

constexpr std::size_t category_index(ContentCategory category) noexcept {
    return static_cast<std::size_t>(category);
}

// The category's name, a static text.
std::string_view category_name(ContentCategory category) noexcept;

// The category whose name equals `name` byte for byte; every other text yields generic_text.
ContentCategory category_from_name(std::string_view name) noexcept;

// The registered plugin names to try first for the category, in preference order; empty for
// generic_text. A view of constant data.
std::span<const std::string_view> category_plugins(ContentCategory category) noexcept;

// Whether `name` is among the plugins of some category.
bool is_category_plugin(std::string_view name) noexcept;

}  // namespace brevora
