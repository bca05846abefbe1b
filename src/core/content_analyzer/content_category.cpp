/*
 * Ties each content category to its name and to the plugins to try for it, through one constant
 * table indexed by the category's enum value. Lookups by category read their row directly, while
 * lookup by name walks the rows and turns the index found back into the enum value. A second
 * table, derived from the first at compile time, holds the plugin names sorted for membership
 * tests. Nothing here changes at run time, so there is no set-up order to keep, and the views
 * handed out stay valid for the whole program.
 */
#include "core/content_analyzer/content_category.hpp"

#include <algorithm>
#include <array>

namespace brevora {
namespace {

using namespace std::string_view_literals;

struct CategoryRow {
    std::string_view name;
    std::span<const std::string_view> plugins;
};

constexpr std::string_view kRustGo[] = {"rust_go"};
constexpr std::string_view kGccLog[] = {"gcc_log"};
constexpr std::string_view kPytest[] = {"pytest"};
constexpr std::string_view kGitDiff[] = {"git_diff"};
constexpr std::string_view kKubernetesDocker[] = {"kubernetes_docker"};
// The order counts: callers of category_plugins get "nodejs" ahead of "node_error".
constexpr std::string_view kNode[] = {"nodejs", "node_error"};
constexpr std::string_view kWebpackVite[] = {"webpack_vite"};
constexpr std::string_view kJavaStack[] = {"java_stack"};
constexpr std::string_view kSpringBoot[] = {"spring_boot"};
constexpr std::string_view kMaven[] = {"maven"};
constexpr std::string_view kPhpRuby[] = {"php_ruby"};
constexpr std::string_view kDotnet[] = {"dotnet"};
constexpr std::string_view kHelm[] = {"helm"};
constexpr std::string_view kTerraform[] = {"terraform"};
constexpr std::string_view kWebLog[] = {"web_log"};
constexpr std::string_view kPythonTraceback[] = {"python_traceback"};
constexpr std::string_view kBazel[] = {"bazel"};
constexpr std::string_view kAndroidGradle[] = {"android_gradle"};
constexpr std::string_view kXcodeLog[] = {"xcode_log"};
constexpr std::string_view kAnsible[] = {"ansible"};
constexpr std::string_view kPulumi[] = {"pulumi"};
constexpr std::string_view kCloudformation[] = {"cloudformation"};
constexpr std::string_view kSql[] = {"sql"};
constexpr std::string_view kDbLog[] = {"db_log"};
constexpr std::string_view kUnityUnreal[] = {"unity_unreal"};
constexpr std::string_view kSyslog[] = {"syslog"};
constexpr std::string_view kCiLog[] = {"ci_log"};
constexpr std::string_view kCloudLog[] = {"cloud_log"};

// Rows must stand in the enum's order, since category_index picks the row: gcc has value 1 and so
// reads the second one. Two swapped rows would still compile and give wrong names and plugins. A
// row too few compiles as well, leaving an empty name at the end.
constexpr std::array<CategoryRow, kContentCategoryCount> kCategories = {{
    {"cargo"sv, kRustGo},
    {"gcc"sv, kGccLog},
    {"test"sv, kPytest},
    {"git_diff"sv, kGitDiff},
    {"docker_k8s"sv, kKubernetesDocker},
    {"node"sv, kNode},
    {"web"sv, kWebpackVite},
    {"java"sv, kJavaStack},
    {"spring_boot"sv, kSpringBoot},
    {"maven"sv, kMaven},
    {"php_ruby"sv, kPhpRuby},
    {"dotnet"sv, kDotnet},
    {"helm"sv, kHelm},
    {"terraform"sv, kTerraform},
    {"golang"sv, kRustGo},
    {"web_log"sv, kWebLog},
    {"python_traceback"sv, kPythonTraceback},
    {"bazel"sv, kBazel},
    {"gradle"sv, kAndroidGradle},
    {"xcode"sv, kXcodeLog},
    {"ansible"sv, kAnsible},
    {"pulumi"sv, kPulumi},
    {"cloudformation"sv, kCloudformation},
    {"sql"sv, kSql},
    {"db_log"sv, kDbLog},
    {"unity_unreal"sv, kUnityUnreal},
    {"syslog"sv, kSyslog},
    {"ci_log"sv, kCiLog},
    {"cloud_log"sv, kCloudLog},
    {"generic_text"sv, {}},
}};

// Every plugin a category names (some twice), sorted, so that a name is found by bisection.
constexpr std::size_t kCategoryPluginCount = [] {
    // Counted first because the array below needs its size as a constant. "rust_go" counts twice,
    // for cargo and golang.
    std::size_t count = 0;
    for (const CategoryRow& row : kCategories) count += row.plugins.size();
    return count;
}();

constexpr auto kCategoryPlugins = [] {
    std::array<std::string_view, kCategoryPluginCount> names{};
    std::size_t at = 0;
    for (const CategoryRow& row : kCategories) {
        for (const std::string_view name : row.plugins) names[at++] = name;
    }
    // Sorts the copied names only, so the rows keep their order of preference. The binary search
    // depends on this; the repeated name does it no harm.
    std::sort(names.begin(), names.end());
    return names;
}();

}  // namespace

std::string_view category_name(ContentCategory category) noexcept {
    return kCategories[category_index(category)].name;
}

ContentCategory category_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        if (kCategories[i].name == name) return static_cast<ContentCategory>(i);
    }
    // Also the answer for the name "generic_text" itself, so a caller that must detect an unknown
    // name compares category_name of the result with its input, as merge_into_model does.
    return ContentCategory::generic_text;
}

std::span<const std::string_view> category_plugins(ContentCategory category) noexcept {
    return kCategories[category_index(category)].plugins;
}

bool is_category_plugin(std::string_view name) noexcept {
    return std::binary_search(kCategoryPlugins.begin(), kCategoryPlugins.end(), name);
}

}  // namespace brevora
