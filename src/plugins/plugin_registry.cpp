#include "plugins/plugin_registry.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "core/utils/once.hpp"

#include "plugins/android_gradle_plugin/android_gradle_plugin.hpp"
#include "plugins/ansi_cleaner_plugin/ansi_cleaner_plugin.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/artifact_summary_plugin/artifact_summary_plugin.hpp"
#include "plugins/bazel_plugin/bazel_plugin.hpp"
#include "plugins/ci_log_plugin/ci_log_plugin.hpp"
#include "plugins/cloud_log_plugin/cloud_log_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/db_log_plugin/db_log_plugin.hpp"
#include "plugins/dotnet_plugin/dotnet_plugin.hpp"
#include "plugins/gcc_log_plugin/gcc_log_plugin.hpp"
#include "plugins/generic_text_plugin/generic_text_plugin.hpp"
#include "plugins/git_diff_plugin/git_diff_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/java_stack_plugin/java_stack_plugin.hpp"
#include "plugins/json_plugin/json_plugin.hpp"
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_plugin.hpp"
#include "plugins/ls_listing_plugin/ls_listing_plugin.hpp"
#include "plugins/markdown_plugin/markdown_plugin.hpp"
#include "plugins/maven_plugin/maven_plugin.hpp"
#include "plugins/ndjson_plugin/ndjson_plugin.hpp"
#include "plugins/node_error_plugin/node_error_plugin.hpp"
#include "plugins/nodejs_plugin/nodejs_plugin.hpp"
#include "plugins/noise_filter_plugin/noise_filter_plugin.hpp"
#include "plugins/php_ruby_plugin/php_ruby_plugin.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"
#include "plugins/protobuf_plugin/protobuf_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/pytest_plugin/pytest_plugin.hpp"
#include "plugins/python_traceback_plugin/python_traceback_plugin.hpp"
#include "plugins/rust_go_plugin/rust_go_plugin.hpp"
#include "plugins/shell_session_plugin/shell_session_plugin.hpp"
#include "plugins/smart_code_plugin/smart_code_plugin.hpp"
#include "plugins/smart_path_plugin/smart_path_plugin.hpp"
#include "plugins/spring_boot_plugin/spring_boot_plugin.hpp"
#include "plugins/sql_plugin/sql_plugin.hpp"
#include "plugins/static_rule_plugin/static_rule_plugin.hpp"
#include "plugins/syslog_plugin/syslog_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"
#include "plugins/toml_ini_plugin/toml_ini_plugin.hpp"
#include "plugins/unity_unreal_plugin/unity_unreal_plugin.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/web_log_plugin/web_log_plugin.hpp"
#include "plugins/webpack_vite_plugin/webpack_vite_plugin.hpp"
#include "plugins/xcode_log_plugin/xcode_log_plugin.hpp"
#include "plugins/xml_html_plugin/xml_html_plugin.hpp"
#include "plugins/yaml_plugin/yaml_plugin.hpp"

namespace brevora {

namespace {

template <class P>
std::unique_ptr<Plugin> build_default() {
    return std::make_unique<P>();
}

template <class P>
constexpr PluginMaker make_default = PluginMaker::of<P>(build_default<P>);

template <class P>
constexpr PluginMaker make_reading_files = PluginMaker::reading_files_of<P>(build_default<P>);

std::unique_ptr<Plugin> make_static_rule() {
    // Built without rules, it never claims a slice but takes part in name lookups.
    return std::make_unique<StaticRulePlugin>(StaticRuleConfig{});
}

// The registration order. A slot whose plugin is not built yet has no maker.
constexpr std::array<PluginSlot, 47> kSlots{{
    {"android_gradle", 80, make_default<AndroidGradlePlugin>},
    {"ansible", 91, make_default<AnsiblePlugin>},
    {"ansi_cleaner", 255, make_default<AnsiCleanerPlugin>},
    {"artifact_summary", 55, make_default<ArtifactSummaryPlugin>},
    {"bazel", 95, make_default<BazelPlugin>},
    {"cloud_log", 41, make_default<CloudLogPlugin>},
    {"cloudformation", 93, make_default<CloudformationPlugin>},
    {"ci_log", 40, make_default<CiLogPlugin>},
    {"db_log", 165, make_default<DbLogPlugin>},
    {"dotnet", 120, make_default<DotnetPlugin>},
    {"gcc_log", 150, make_default<GccLogPlugin>},
    {"helm", 94, make_default<HelmPlugin>},
    {"java_stack", 86, make_default<JavaStackPlugin>},
    {"json", 146, make_default<JsonPlugin>},
    {"kubernetes_docker", 130, make_default<KubernetesDockerPlugin>},
    {"ls_listing", 165, make_default<LsListingPlugin>},
    {"ndjson", 145, make_default<NdjsonPlugin>},
    {"markdown", 110, make_default<MarkdownPlugin>},
    {"maven", 210, make_default<MavenPlugin>},
    {"node_error", 85, make_default<NodeErrorPlugin>},
    {"nodejs", 90, make_default<NodejsPlugin>},
    {"noise_filter", 200, make_default<NoiseFilterPlugin>},
    {"generic_text", 160, make_default<GenericTextPlugin>},
    {"php_ruby", 85, make_default<PhpRubyPlugin>},
    {"protobuf", 96, make_default<ProtobufPlugin>},
    {"pulumi", 92, make_default<PulumiPlugin>},
    {"privacy", 0, make_reading_files<PrivacyPlugin>},
    {"pytest", 97, make_default<PytestPlugin>},
    {"python_traceback", 80, make_default<PythonTracebackPlugin>},
    {"rust_go", 185, make_default<RustGoPlugin>},
    {"shell_session", 200, make_default<ShellSessionPlugin>},
    {"smart_code", 200, make_default<SmartCodePlugin>},
    {"smart_path", 250, make_default<SmartPathPlugin>},
    {"spring_boot", 115, make_default<SpringBootPlugin>},
    {"sql", 110, make_default<SqlPlugin>},
    {"static_rule", 95, PluginMaker::of<StaticRulePlugin>(make_static_rule)},
    {"syslog", 160, make_default<SyslogPlugin>},
    {"terraform", 90, make_default<TerraformPlugin>},
    {"toml_ini", 145, make_default<TomlIniPlugin>},
    {"unity_unreal", 88, make_default<UnityUnrealPlugin>},
    {"web_log", 170, make_default<WebLogPlugin>},
    {"xcode_log", 195, make_default<XcodeLogPlugin>},
    {"webpack_vite", 82, make_default<WebpackVitePlugin>},
    {"xml_html", 140, make_default<XmlHtmlPlugin>},
    {"vcs", 150, make_reading_files<VcsPlugin>},
    {"git_diff", 160, make_default<GitDiffPlugin>},
    {"yaml", 145, make_default<YamlPlugin>},
}};

std::unique_ptr<Plugin> build_slot(const PluginSlot& slot) {
    std::unique_ptr<Plugin> plugin = slot.make();
    if (slot.make.decompress_copies) plugin->mark_decompress_keeps_text();
    return plugin;
}

// A shared plugin's handle owns nothing. The shared plugins live as long as the process (a Lazy
// is never destroyed), so their handles need no count: copying a call's list of them and dropping
// it touch no counter.
std::shared_ptr<const Plugin> build_shared_slot(const PluginSlot* slot) {
    return std::shared_ptr<const Plugin>(std::shared_ptr<const void>(), build_slot(*slot).release());
}

using SharedSlot = Lazy<const std::shared_ptr<const Plugin>, const PluginSlot*>;

template <std::size_t... I>
constexpr std::array<SharedSlot, sizeof...(I)> shared_slots(std::index_sequence<I...>) {
    return {SharedSlot(&build_shared_slot, &kSlots[I])...};
}

// The plugin of each slot, built on its first use and then shared by every call; the places of
// the plugins that read the user's files stay unused.
constinit const std::array<SharedSlot, kSlots.size()> kSharedSlots = shared_slots(std::make_index_sequence<kSlots.size()>{});

// The plugin of slot `index` for one call: built anew when it reads the user's files (from those
// files as they are now), else the shared one.
std::shared_ptr<const Plugin> call_plugin(std::size_t index) {
    const PluginSlot& slot = kSlots[index];
    if (slot.make.reads_user_files) return build_slot(slot);
    return *kSharedSlots[index];
}

// The list of every filled slot's shared plugin, with no plugin yet at the places of those that
// read the user's files.
PluginList shared_call_list() {
    PluginList plugins;
    plugins.reserve(kSlots.size());
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        if (kSlots[i].make == nullptr) continue;
        plugins.push_back(kSlots[i].make.reads_user_files ? nullptr : *kSharedSlots[i]);
    }
    return plugins;
}

constinit const Lazy<const PluginList> kSharedCallList(&shared_call_list);

}  // namespace

std::span<const PluginSlot> default_plugin_slots() noexcept { return kSlots; }

PluginList default_plugins() {
    PluginList plugins;
    plugins.reserve(kSlots.size());
    for (const PluginSlot& slot : kSlots) {
        if (slot.make != nullptr) plugins.push_back(build_slot(slot));
    }
    return plugins;
}

PluginList call_plugins() {
    // Copied as a whole, the shared plugins' handles cost no counter; the places of the plugins
    // that read the user's files are then filled for this call.
    PluginList plugins = *kSharedCallList;
    std::size_t at = 0;
    for (const PluginSlot& slot : kSlots) {
        if (slot.make == nullptr) continue;
        if (slot.make.reads_user_files) plugins[at] = build_slot(slot);
        ++at;
    }
    return plugins;
}

PluginList restoring_plugins() {
    PluginList plugins;
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        const PluginMaker& make = kSlots[i].make;
        if (make != nullptr && (!make.decompress_copies || make.reads_user_files)) plugins.push_back(call_plugin(i));
    }
    return plugins;
}

}  // namespace brevora
