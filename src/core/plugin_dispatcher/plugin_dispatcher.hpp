#pragma once
// The plugin dispatcher: picks, for each slice, the plugin that compresses it (the privacy
// plugin for a slice with a secret, then sticky plugin, keyword quick skip, candidate
// ranking), runs it in isolation and marks the output's tier.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_dedup/block_reference.hpp"
#include "core/error_isolation/effect_capture.hpp"
#include "core/error_isolation/plugin_isolation.hpp"
#include "core/error_isolation/failure_counts.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/plugin_dispatcher/slice_literal_scan.hpp"
#include "core/text_slicer/slice.hpp"
#include "core/utils/execution_error.hpp"
#include "core/utils/sharded_map.hpp"

namespace brevora {

class LiteralMatcher;
class RedactionRules;
struct DispatcherLayout;

// A plugin that claimed a slice, with its confidence.
struct PluginCandidate {
    const Plugin* plugin;
    float confidence;
    std::uint32_t index;    // its position in the dispatcher's list
    std::uint8_t priority;  // the plugin's, read once when it becomes a candidate
};

// Gives the content analyzer's preferred names for the slice being dispatched. `may_name` tells
// whether a plugin name can be among them for any slice (unset: every name can).
struct PreferredNames {
    std::function<std::span<const std::string_view>()> names;
    bool (*may_name)(std::string_view) noexcept = nullptr;
};

// The scan that the dispatch of a slice makes of its text, made ahead by a caller that needs its
// answer sooner (which plugins may claim or unwrap the text). The caller keeps the text alive.
struct SliceScan {
    std::string_view text;
    ScannedOwners scanned;
    ScannedOwners case_blind_found;
    OccurrencesLease privacy_occurrences;  // where the scanner records them
};

// The plugin last selected by ranking in one body of work (or its dispatch seed); owned by
// the caller of dispatch, one per chunk worker or sequential body.
using StickySlot = std::optional<std::string_view>;

// Shared read-only by the worker threads of one pipeline: the plugin list, name map and
// prefilter never change; the failure tables and the effect capture have their own locks,
// none held while a plugin runs.
class PluginDispatcher {
public:
    // Chains run at most this deep below a dispatched run.
    static constexpr unsigned kMaxChainDepth = 5;
    // Failures that exclude a plugin from ranking for the rest of the call.
    static constexpr std::uint32_t kBlacklistFailures = 3;

    PluginDispatcher(PluginList plugins, bool catch_failures);
    PluginDispatcher(const PluginDispatcher&) = delete;
    PluginDispatcher& operator=(const PluginDispatcher&) = delete;

    // The output for one slice, with its parse tier and parse reason set. Never
    // fails: when no plugin applies or all fail, the escape-stripped slice text passes through.
    // `preferred` are the content analyzer's candidate names (only membership counts).
    PluginOutput dispatch(const Slice& slice, std::span<const std::string_view> preferred,
                          PluginCallContext& ctx, StickySlot& sticky) const;
    // The same with the preferred names asked of `preferred` only when the ranking needs them: after
    // the sticky plugin declined, when two candidates or more remain and their order can change
    // with the answer. `ahead`, when given, is the scan of a text that may be the slice's: it
    // serves when the slice held no terminal escapes and its text is that one.
    PluginOutput dispatch_preferring(const Slice& slice, const PreferredNames& preferred, PluginCallContext& ctx,
                                     StickySlot& sticky, const SliceScan* ahead = nullptr) const;
    // Makes in `scan` the scan dispatch makes of a slice with this text.
    void scan_slice(std::string_view text, SliceScan& scan) const;

    // Runs `plugin` on `slice` in isolation, then its chain over the output's text tokens that
    // the chained plugins claim. Sets the context's redaction rules first.
    // Nothing when the plugin failed (counted toward the blacklist) or `depth` exceeds the
    // chain limit.
    std::optional<PluginOutput> execute_plugin(const Plugin& plugin, const Slice& slice,
                                               PluginCallContext& ctx, unsigned depth) const;

    // The plugins that claim `slice` with a confidence that is a number, in registration
    // order; blacklisted plugins, the privacy plugin (asked before any ranking) and plugins
    // whose claim literals the slice lacks are not asked, and a claim that fails counts as a
    // failure.
    std::vector<PluginCandidate> collect_plugin_candidates(const Slice& slice) const;

    // One scan of `text` for the claim literals of every plugin and for the keywords of the
    // quick skip: which plugins are worth asking about a slice with this text.
    ScannedOwners scan_claim_literals(std::string_view text) const { return scanner_->scan(text); }
    // Which of the unwrapping plugins are worth asking to unwrap `text`: those whose envelope
    // literals occur in it, and those asked about every text. A plugin whose envelope literals are
    // its claim literals is judged by `claims`, the claim scan of `text`, when given, and asked
    // otherwise.
    ScannedOwners scan_envelope_literals(std::string_view text, const ScannedOwners* claims = nullptr) const;
    // The positions of the plugins that may find an envelope (all but those never asked), in
    // registration order.
    std::span<const std::size_t> unwrapping_plugins() const noexcept;
    // Whether the plugin at `index` in the list is asked about a text with that scan (of either kind).
    bool asks(std::size_t index, const ScannedOwners& scanned) const noexcept {
        return index >= kMaxScannedOwners || scanned.test(index);
    }

    void record_failure(std::string_view name) const;
    bool is_blacklisted(std::string_view name) const;

    // The plugin registered under `name` (the later one when a name occurs twice), or null.
    const Plugin* find_plugin(std::string_view name) const;
    const PluginList& plugins() const noexcept { return plugins_; }
    // The redaction rules of the secret-redaction plugin (the last plugin in the list that has
    // any), or null.
    const RedactionRules* redaction_rules() const noexcept { return redaction_; }
    // The plugins that keep repeated lines in their slice (Plugin::keeps_repeated_lines), in
    // registration order.
    SliceKeptBlocks kept_blocks() const;

    // Effect capture around a run that writes the event log; start also zeroes the
    // escape-byte counter.
    void start_effect_capture();
    std::vector<PluginEffect> take_effect_capture();

    // Bytes of terminal escape sequences removed from slices since the last exchange.
    std::uint64_t take_escape_bytes() noexcept;
    // Per plugin, the failures that unwound out of it since the last take.
    std::vector<PluginFailureCount> take_caught_failures();

private:
    // What the dispatch of a slice learnt about its text: its scan, and the plugins that declined
    // it without failing. A chained plugin answers a token with the same text alike, so it is not
    // asked again.
    struct SliceAnswers {
        std::string_view text;
        ScannedOwners scanned;
        ScannedOwners declined;
    };

    // The answer of the plugin at `index` about the slice being dispatched, already asked for.
    struct KnownClaim {
        std::size_t index = 0;
        std::optional<float> confidence;
    };

    // collect_plugin_candidates with the slice's scan done, appending to `candidates`; marks in
    // `declined` (when given) the plugins that declined without failing. The plugin of `known`,
    // when given, is not asked again (a claim depends on the plugin and the slice alone).
    void collect_plugin_candidates(std::vector<PluginCandidate>& candidates, const Slice& slice,
                                   const ScannedOwners& scanned, ScannedOwners* declined,
                                   const std::optional<KnownClaim>& known,
                                   const ScannedOwners* case_blind_found) const;
    // execute_plugin of the plugin that won the dispatch whose answers are given (or null).
    std::optional<PluginOutput> execute_plugin(const Plugin& plugin, const Slice& slice, PluginCallContext& ctx,
                                               unsigned depth, const SliceAnswers* answers) const;
    // Whether a slice with this text and scan holds a keyword of the quick skip.
    bool holds_keyword(std::string_view text, const ScannedOwners& scanned) const;
    // Reports each name registered again.
    void index_names();
    // The position of the plugin registered under `name` (the later one when a name occurs
    // twice), or nothing.
    std::optional<std::size_t> find_index(std::string_view name) const;
    // find_index of a body's sticky plugin, which stays the same for many slices.
    std::optional<std::size_t> sticky_index(std::string_view name) const;
    // The confidence of the plugin's claim on `slice`; nothing when it declines, answers with
    // a confidence that is not a number, or fails (a failure counts toward the blacklist, and
    // sets `failed` when given).
    // With `case_blind_found` (the slice's scan of case-blind literals), a plugin listed there at
    // `index` is told whether one of its case-blind literals occurs.
    std::optional<float> claim(const Plugin& plugin, const Slice& slice, bool* failed = nullptr) const;
    std::optional<float> claim(std::size_t index, const Slice& slice, const ScannedOwners& case_blind_found,
                               bool* failed) const;
    // The confidence of a claim's result, counting a failure as claim does.
    std::optional<float> claim_answer(const Plugin& plugin, PluginClaimResult&& result, bool* failed) const;
    // Counts a failed operation of `plugin` and logs it.
    void count_failure(const Plugin& plugin, const ExecutionError& error) const;
    // Runs the chain of `plugin` over the text tokens of `output`: each chained plugin replaces
    // the tokens it claims, keeping a replaced token's line end.
    void run_chain(const Plugin& plugin, const Slice& slice, PluginCallContext& ctx, unsigned depth,
                   const SliceAnswers* answers, PluginOutput& output) const;
    // Whether the chained plugin at `index` is asked about a token with this text: not when it
    // declined the same text in the dispatch whose `answers` are given, nor when `scan` is given
    // and the token lacks its literals (the token's scan is made in `scan` when it holds none).
    bool may_claim_token(std::size_t index, std::string_view text, std::optional<ScannedOwners>* scan,
                         const SliceAnswers* answers) const;

    PluginList plugins_;
    bool catch_failures_;
    // The names sorted with their positions, the claim scanner, the envelope literals and the
    // positions of the privacy plugin and of those that keep repeated lines; shared by the
    // dispatchers of lists whose plugins show the same.
    std::shared_ptr<const DispatcherLayout> layout_;
    const LiteralMatcher& prefilter_;
    // The plugins' claim literals and, as the owner after the last plugin, the keywords.
    const SliceLiteralScanner* scanner_;
    const Plugin* privacy_ = nullptr;  // the secret-redaction plugin, or null
    std::size_t privacy_index_ = 0;    // its position in the list
    std::span<const std::string_view> privacy_literals_;  // its case-blind claim literals
    const RedactionRules* redaction_ = nullptr;

    mutable PluginFailureCounts failures_;
    mutable PluginFailureCounts caught_failures_;
    mutable EffectCapture effects_;
    mutable std::atomic<std::uint64_t> escape_bytes_{0};
    // The position sticky_index found last, or that of the plugin ranking selected last (any value:
    // it is checked against the name asked).
    mutable std::atomic<std::size_t> last_sticky_index_{SIZE_MAX};
};

}  // namespace brevora
