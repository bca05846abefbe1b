#include "plugins/vcs_plugin/vcs_plugin.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "core/messages/localized_message.hpp"
#include "core/plugin_config_loader/config_files.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_ai_routing.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_plugin::methods";
constexpr const char* kConfigVariable = "BREVORA_VCS_CONFIG";

struct DefaultWords {
    VcsTool tool;
    std::initializer_list<const char*> words;
};

// Sub-command words per tool.
const DefaultWords kDefaultCommandWhitelists[] = {
    {VcsTool::Git, {"status", "diff", "log", "show", "branch", "checkout", "switch", "merge", "rebase", "reset",
                    "stash", "fetch", "pull", "push", "remote", "tag", "cherry-pick", "revert", "blame", "bisect",
                    "restore", "clean", "submodule"}},
    {VcsTool::Svn, {"status", "diff", "log", "info", "add", "delete", "move", "copy", "commit", "update",
                    "checkout", "revert", "merge", "switch", "resolve", "cleanup", "blame", "propget", "proplist",
                    "list", "cat", "mkdir", "export", "import", "lock", "unlock", "relocate", "propset"}},
    {VcsTool::Hg, {"status", "diff", "log", "summary", "add", "remove", "rename", "commit", "update", "branch",
                   "pull", "push", "annotate", "graft", "rebase", "shelve", "unshelve", "revert", "cat", "heads",
                   "outgoing", "incoming", "backout", "uncommit", "forget", "parents", "tip", "tags", "clone",
                   "branches", "merge", "rollback", "phase", "bookmarks", "copy", "move", "purge", "archive",
                   "verify", "identify", "paths", "config", "summarize", "transplant"}},
    {VcsTool::P4, {"opened", "changes", "describe", "diff", "submit", "sync", "edit", "add", "delete", "revert",
                   "integrate", "resolve", "reconcile", "shelve", "unshelve", "files", "client", "fstat", "print",
                   "where", "info", "have", "label", "labels", "dirs", "users", "move", "copy", "branches", "tag",
                   "passwd", "protect", "triggers", "depot", "diff2"}},
    {VcsTool::Cvs, {"status", "diff", "log", "add", "remove", "commit", "update", "checkout", "tag", "annotate",
                    "edit", "unedit", "release", "history"}},
    {VcsTool::Bzr, {"status", "diff", "log", "add", "remove", "commit", "update", "branch", "pull", "push", "merge",
                    "resolve", "missing", "revert"}},
    {VcsTool::Fossil, {"status", "diff", "timeline", "changes", "add", "rm", "commit", "update", "sync", "checkout",
                       "merge", "stash", "undo", "tag"}},
    {VcsTool::Darcs, {"whatsnew", "status", "diff", "log", "changes", "record", "pull", "push", "rebase", "add",
                      "remove", "revert", "tag", "amend", "amend-record", "obliterate"}},
};

// Lower-case phrases that betray a tool.
const DefaultWords kDefaultSignatures[] = {
    {VcsTool::Git, {"on branch", "not a git repository", "diff --git"}},
    {VcsTool::Svn, {"svn:", "checked out revision", "subversion"}},
    {VcsTool::Hg, {"mercurial", "changeset:", "abort: no repository found"}},
    {VcsTool::P4, {"perforce", "client error:", "... //"}},
    {VcsTool::Cvs, {"cvs [", "cvs checkout", "cvs update"}},
    {VcsTool::Bzr, {"bzr:", "bazaar", "no working tree"}},
    {VcsTool::Fossil, {"fossil", "project-name:", "checkout:"}},
    {VcsTool::Darcs, {"darcs", "no repository present", "whatsnew"}},
};

using SharedWordLists = std::shared_ptr<const VcsToolWordLists>;

// The lists of a default table; a later row for a tool replaces an earlier one.
template <std::size_t N>
SharedWordLists build_vcs_tool_table(const DefaultWords (&table)[N]) {
    VcsToolWordLists lists;
    for (const DefaultWords& row : table) lists.set(row.tool, std::vector<std::string>(row.words.begin(), row.words.end()));
    return std::make_shared<const VcsToolWordLists>(std::move(lists));
}

SharedWordLists make_default_command_whitelists() { return build_vcs_tool_table(kDefaultCommandWhitelists); }
SharedWordLists make_default_signatures() { return build_vcs_tool_table(kDefaultSignatures); }

constinit const Lazy<const SharedWordLists> kDefaultCommandWhitelistLists{&make_default_command_whitelists};
constinit const Lazy<const SharedWordLists> kDefaultSignatureLists{&make_default_signatures};

// Replaces the lists of the tools the record names; unknown names are reported under `key`.
void merge_lists(SharedWordLists& target, bool replace_all, VcsOverrideLists entries, std::string_view unknown_key,
                 const VcsWarn& warn) {
    if (!replace_all && entries.empty()) return;
    VcsToolWordLists lists = replace_all ? VcsToolWordLists{} : *target;
    for (auto& [name, words] : entries) {
        if (const std::optional<VcsTool> tool = vcs_tool_from_name(name)) {
            lists.set(*tool, std::move(words));
        } else {
            warn(localized_message(unknown_key, name));
        }
    }
    target = std::make_shared<const VcsToolWordLists>(std::move(lists));
}

std::array<std::filesystem::path, 2> layer_candidates(const std::filesystem::path& dir) {
    return {dir / "vcs_plugin.json", dir / "vcs_plugin.toml"};
}

// The candidates of both layers under `dir`; the paths are made again only when the directory
// differs from the last one this thread asked about.
const VcsLayerFiles& layer_files(std::string_view dir) {
    thread_local VcsLayerFiles last;
    if (last.dir != dir || last.repo[0].empty()) {
        const std::filesystem::path base(dir);
        last = VcsLayerFiles{std::string(dir), layer_candidates(base / "config"), layer_candidates(base / ".brevora")};
    }
    return last;
}

// The candidates under the process's current directory, or null when it cannot be determined.
const VcsLayerFiles* process_layer_files() {
    // Read into room on the stack, which a directory name nearly always fits; a longer one is
    // asked for again in room of its own size.
    std::array<char, PATH_MAX> room;
    if (::getcwd(room.data(), room.size()) != nullptr) return &layer_files(room.data());
    if (errno != ERANGE) return nullptr;
    const std::unique_ptr<char, decltype(&std::free)> dir(::getcwd(nullptr, 0), &std::free);
    if (!dir) return nullptr;
    return &layer_files(dir.get());
}

// Whether `name` under the current directory is a directory. A candidate file of a layer has an
// entry only inside its layer's directory: where that is missing (or no directory), each of its
// candidates would be found missing, so none is looked at.
bool directory_present(const char* name) {
    struct stat info {};
    return ::stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

// The layers of the process. The two layers' directories are asked about first, by their names
// under the current directory; only when one is there is the current directory's path taken
// (for the candidates' paths and their messages).
VcsLayerLookup process_layers() {
    VcsLayerLookup layers;
    layers.repo = directory_present("config");
    layers.local = directory_present(".brevora");
    if (layers.repo || layers.local) layers.files = process_layer_files();
    return layers;
}

// ---- can_handle -----------------------------------------------------------------------------

constexpr float kSureConfidence = 0.99f;
constexpr float kHistoryConfidence = 0.95f;
constexpr float kStatusBase = 0.65f;
constexpr float kPlainBase = 0.45f;
constexpr float kRevisionBonus = 0.10f;
constexpr float kWordBonus = 0.04f;
constexpr float kWordBonusCap = 0.20f;
// Six words reach the cap (five may fall a rounding short of it), and more add nothing.
constexpr std::size_t kWordsToCap = 6;
constexpr float kGitDiffCap = 0.55f;
constexpr float kScoreCap = 0.95f;

// The phrases of the keyword score, each one bit of a set: a status word, a revision word and a
// git diff header.
enum ScorePhrase : unsigned { kStatusPhrase = 1, kRevisionPhrase = 2, kGitDiffPhrase = 4 };
constexpr std::array<std::pair<std::string_view, unsigned>, 5> kScorePhrases = {{
    {"status", kStatusPhrase},
    {"changes not staged", kStatusPhrase},
    {"revision", kRevisionPhrase},
    {"changeset", kRevisionPhrase},
    {"diff --git", kGitDiffPhrase},
}};

constinit const Lazy<LiteralMatcher> kScorePhraseMatcher{[] {
    std::vector<std::string_view> phrases;
    for (const auto& [phrase, bit] : kScorePhrases) phrases.push_back(phrase);
    return LiteralMatcher(phrases);
}};

// The phrases of the keyword score that occur in the text, found in one pass.
unsigned score_phrases(std::string_view lowered) {
    unsigned found = 0;
    kScorePhraseMatcher->for_each_occurrence(lowered, [&](std::size_t phrase, std::size_t) {
        found |= kScorePhrases[phrase].second;
    });
    return found;
}

// The confidence of a tool's text that no shape of its own settles.
float keyword_score(const VcsPlugin& plugin, VcsTool tool, std::string_view lowered) {
    const unsigned phrases = score_phrases(lowered);
    float score = (phrases & kStatusPhrase) != 0 ? kStatusBase : kPlainBase;
    if ((phrases & kRevisionPhrase) != 0) score += kRevisionBonus;
    const std::size_t words = count_whitelist_hits(lowered, plugin.command_whitelists(), tool, kWordsToCap);
    score += std::min(static_cast<float>(words) * kWordBonus, kWordBonusCap);
    if ((phrases & kGitDiffPhrase) != 0) score = std::min(score, kGitDiffCap);
    return std::min(score, kScoreCap);
}

// The fixed confidence of a git text whose shape belongs to git alone.
std::optional<float> git_shape_confidence(const VcsProbeText& text) {
    if (mentions_git_status_header(text) || looks_like_git_status(text)) return kSureConfidence;
    if (looks_like_git_rebase_or_log(text)) return kHistoryConfidence;
    const VcsToolOperations& ops = vcs_tool_operations();
    for (const VcsBlockTest test : {ops.is_gh_log_block, ops.is_glab_log_block, ops.is_az_log_block,
                                    ops.is_bitbucket_log_block, ops.is_repo_log_block, ops.is_gerrit_log_block}) {
        if (test(text.text())) return kHistoryConfidence;
    }
    return std::nullopt;
}

// The one Text token of every result, with the metadata map (present even when empty).
PluginOutput vcs_output(std::string text, std::map<std::string, std::string> metadata) {
    PluginOutput output = single_text_output(std::move(text), kVcsPluginName);
    output.metadata = std::move(metadata);
    return output;
}

}  // namespace

VcsPlugin::VcsPlugin() : VcsPlugin(process_layers(), process_env, write_stderr_line) {}

VcsPlugin::VcsPlugin(const VcsConfigSources& sources)
    : VcsPlugin(VcsLayerLookup{sources.current_dir ? &layer_files(sources.current_dir->native()) : nullptr},
                sources.env, sources.warn) {}

VcsPlugin::VcsPlugin(const VcsLayerLookup& layers, const EnvSource& env, const VcsWarn& warn)
    : command_whitelists_(*kDefaultCommandWhitelistLists), signatures_(*kDefaultSignatureLists) {
    if (layers.files != nullptr) {
        if (layers.repo) apply_config_layer(layers.files->repo, "repo", warn);
        if (layers.local) apply_config_layer(layers.files->local, "local", warn);
    }
    const std::optional<std::string> file = env_utf8(kConfigVariable, env);
    if (!file || is_blank(*file)) return;
    VcsOverrideResult read = read_vcs_override_config(std::filesystem::path(*file));
    if (auto* config = std::get_if<VcsOverrideConfig>(&read)) {
        apply_override(std::move(*config), warn);
    } else {
        warn(localized_message("vcs_invalid_env_config", std::get<std::string>(read)));
    }
}

void VcsPlugin::apply_override(VcsOverrideConfig config, const VcsWarn& warn) {
    if (config.dictionaryize_paths) options_.dictionaryize_paths = *config.dictionaryize_paths;
    if (config.compact_leading_ws) options_.compact_leading_ws = *config.compact_leading_ws;
    if (config.collapse_blank_lines) options_.collapse_blank_lines = *config.collapse_blank_lines;
    if (config.max_blank_lines) options_.max_blank_lines = *config.max_blank_lines;
    merge_lists(command_whitelists_, config.replace_command_whitelists, std::move(config.command_whitelists),
                "vcs_unknown_tool_whitelist", warn);
    merge_lists(signatures_, config.replace_signatures, std::move(config.signatures), "vcs_unknown_tool_signatures",
                warn);
}

void VcsPlugin::apply_config_layer(std::span<const std::filesystem::path> candidates, std::string_view layer,
                                   const VcsWarn& warn) {
    bool failed = false;
    for (const std::filesystem::path& candidate : candidates) {
        const WatchedFile file = look_at_file(candidate);
        if (file.state == WatchedFile::State::Missing) continue;
        VcsOverrideResult read = vcs_override_of(candidate, file);
        if (auto* config = std::get_if<VcsOverrideConfig>(&read)) {
            apply_override(std::move(*config), warn);
            return;
        }
        warn(localized_message("vcs_invalid_layer_config", layer, candidate, std::get<std::string>(read)));
        failed = true;
    }
    if (failed) warn(localized_message("vcs_no_valid_layer_config", layer));
}

std::type_index VcsPlugin::type_id() const { return typeid(VcsPlugin); }

std::pair<bool, float> VcsPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const VcsModeHint hint = vcs_mode_hint();
    if (hint.ai_compaction && hint.hint_kind != VcsHintKind::None) return {true, 1.0f};
    const VcsProbeText text(slice.text.view(), line_feeds(slice));
    const std::optional<VcsTool> tool = detect_vcs_tool(*this, text);
    if (!tool) return {false, 0.0f};
    if (*tool == VcsTool::Svn && looks_like_svn_info(text)) return {true, kSureConfidence};
    if (*tool == VcsTool::Git) {
        if (const std::optional<float> confidence = git_shape_confidence(text)) return {true, *confidence};
    }
    return {true, keyword_score(*this, *tool, text.lowered())};
}

ClaimLiterals VcsPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput VcsPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const VcsProbeText text(slice.text.view());
    const std::optional<VcsTool> tool = detect_vcs_tool(*this, text);
    std::map<std::string, std::string> metadata;
    if (tool) metadata.emplace("tool", vcs_tool_name(*tool));

    const VcsOutputKind kind = select_vcs_output_kind(text, tool, vcs_mode_hint().hint_kind);
    if (vcs_mode_hint().ai_compaction) {
        VcsAiCompaction compacted = compact_vcs_output_for_ai(options_, text, tool, kind, ctx.dict_manager, ctx.arena);
        metadata.emplace("mode", compacted.mode);
        return vcs_output(std::move(compacted.text), std::move(metadata));
    }
    if (kind == VcsOutputKind::Fallback) {
        return vcs_output(per_line_pass(text.text(), tool, ctx.dict_manager), std::move(metadata));
    }
    // The command header and the trailing line feed of a copy are those of the input, so
    // the copy is the input byte for byte, a final lone carriage return included.
    metadata.emplace("mode", "lossless");
    return vcs_output(std::string(text.text()), std::move(metadata));
}

PluginOutput VcsPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string VcsPlugin::per_line_pass(std::string_view text, std::optional<VcsTool> tool,
                                     DictionaryManager* manager) const {
    std::string out;
    out.reserve(text.size() + 16);
    if (tool) {
        out += "$VCS ";
        out += vcs_tool_name(*tool);
        out += '\n';
    }
    DiffLineState state;
    std::uint64_t blank_run = 0;
    for (const std::string_view raw : lines_trim_cr(text)) {
        update_diff_line_state(raw, state);
        const CowText indented =
            options_.compact_leading_ws ? compact_leading_indent(raw, state.python_file) : CowText::borrowed(raw);
        if (options_.collapse_blank_lines) {
            if (!is_blank(indented.view())) {
                blank_run = 0;
            } else if (++blank_run > options_.max_blank_lines) {
                continue;
            }
        }
        out.append(dictionaryize_path_tokens(options_.dictionaryize_paths, indented.view(), manager).view());
        out += '\n';
    }
    return out;
}

}  // namespace brevora
