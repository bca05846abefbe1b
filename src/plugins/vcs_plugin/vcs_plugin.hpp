#pragma once
// The "vcs" plugin: recognises the output of version-control tools, grades how sure it is,
// and compresses it: classified output as an unchanged copy, other output through a plain
// per-line pass. Built from defaults and up to three override files on every plugin list.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/environment.hpp"
#include "plugins/vcs_plugin/vcs_output_kind.hpp"
#include "plugins/vcs_plugin/vcs_override_config.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

namespace brevora {

inline constexpr std::string_view kVcsPluginName = "vcs";
inline constexpr std::uint8_t kVcsPluginPriority = 150;

// Receives one warning line (without its line feed).
using VcsWarn = std::function<void(std::string_view line)>;

// Where construction reads the override layers and writes its warnings.
struct VcsConfigSources {
    // The directory under which "config/vcs_plugin.{json,toml}" (layer "repo") and
    // ".brevora/vcs_plugin.{json,toml}" (layer "local") are looked for; none skips both.
    std::optional<std::filesystem::path> current_dir;
    // Read for BREVORA_VCS_CONFIG, the file of the last layer.
    EnvSource env = process_env;
    VcsWarn warn = write_stderr_line;
};

// The override files of the layers "repo" and "local" under one directory, in the order they are tried.
struct VcsLayerFiles {
    std::string dir;  // the directory's own path
    std::array<std::filesystem::path, 2> repo;
    std::array<std::filesystem::path, 2> local;
};

// The layers a construction looks at: their files (none skips both layers), and which of the
// two layers' directories may hold a candidate (a missing directory holds none).
struct VcsLayerLookup {
    const VcsLayerFiles* files = nullptr;
    bool repo = true;
    bool local = true;
};

class VcsPlugin final : public Plugin {
public:
    // The defaults, then the layers of the process: its current directory and environment,
    // warnings to standard error.
    VcsPlugin();
    // The defaults, then the layers "repo", "local" and the BREVORA_VCS_CONFIG file, each over
    // the ones before. A layer applies its first candidate that exists and reads; a candidate
    // that fails prints "invalid {layer} config {path}: {error}", and a layer whose existing
    // candidates all failed then prints "no valid {layer} vcs_plugin config found …". A
    // BREVORA_VCS_CONFIG value that is blank is ignored; any other is read as it stands, and a
    // failure prints "invalid BREVORA_VCS_CONFIG: {error}". Warnings are worded in the
    // interface language. Never fails.
    explicit VcsPlugin(const VcsConfigSources& sources);

    std::type_index type_id() const override;
    std::string_view name() const override { return kVcsPluginName; }
    std::uint8_t priority() const override { return kVcsPluginPriority; }
    // A match whenever a tool is detected (1.0 at once when the thread's compaction mode is
    // on with a hint kind). Confidence 0.99 for svn info and git status output; 0.95 for a
    // git history or interactive rebase and a hosting tool transcript; otherwise a score from
    // 0.45 (0.65 when the text says "status" or "changes not staged"), plus 0.10 for
    // "revision" or "changeset" and 0.04 per sub-command word of the tool up to 0.20, at most
    // 0.55 for a text with "diff --git" and at most 0.95.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: the compaction mode and the override files decide.
    ClaimLiterals claim_literals() const override;
    // One Text token and the metadata "tool" (when detected). Status, diff, log and other
    // output, and the CVS history command, come back byte for byte with "mode" "lossless";
    // other text goes through the per-line pass: "$VCS {tool}" first when a tool is known,
    // then each line with shorter indentation, blank runs collapsed and paths turned into
    // references, each followed by a line feed. With the thread's compaction mode on, every
    // kind goes through compact_vcs_output_for_ai instead and records its "mode".
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;

    const VcsTextOptions& options() const noexcept { return options_; }
    const VcsToolWordLists& command_whitelists() const noexcept { return *command_whitelists_; }
    const VcsToolWordLists& signatures() const noexcept { return *signatures_; }

    // Merges one override record: the replace flags empty the lists first, the options it
    // sets overwrite, and each named tool's list is replaced; a name that is no tool prints
    // "unknown VCS tool key in command_whitelists: {}" (or "… in signatures: {}") and is
    // skipped.
    void apply_override(VcsOverrideConfig config, const VcsWarn& warn);
    // Applies the first candidate that exists and reads (see the constructor).
    void apply_config_layer(std::span<const std::filesystem::path> candidates, std::string_view layer,
                            const VcsWarn& warn);

private:
    // The defaults, then the layers of `layers` and the environment file.
    VcsPlugin(const VcsLayerLookup& layers, const EnvSource& env, const VcsWarn& warn);

    // The generic per-line pass of text that fits no kind.
    std::string per_line_pass(std::string_view text, std::optional<VcsTool> tool, DictionaryManager* manager) const;

    VcsTextOptions options_;
    // Shared with every plugin built with the defaults; an override gives the plugin its own.
    std::shared_ptr<const VcsToolWordLists> command_whitelists_;
    std::shared_ptr<const VcsToolWordLists> signatures_;
};

}  // namespace brevora
