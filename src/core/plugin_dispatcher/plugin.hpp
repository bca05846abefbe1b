#pragma once
// The interface every format plugin implements, the record its compress operation
// returns, and the per-call context the dispatcher hands it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/output_record/compression_output.hpp"
#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/text_slicer/slice.hpp"
#include "core/utils/arena.hpp"

namespace brevora {

class DictionaryManager;
class LocalBlockDedup;
class RedactionRules;
class TimestampConverter;
class WholeInput;

// What a plugin's compress operation returns on success.
struct PluginOutput {
    std::vector<Token> tokens;
    std::optional<std::map<std::string, std::string>> metadata;
    // Name of the producing plugin; the dispatcher's own fallback output has none.
    std::optional<std::string_view> plugin_name;
    // The dispatcher's parse tier and reason for the slice (static texts), empty until it sets
    // them; kept beside `metadata` so that marking every slice allocates nothing.
    std::string_view parse_tier;
    std::string_view parse_reason;
};

// The members a plugin receives on every compress call. They belong to the caller:
// a plugin keeps no reference to them after it returns.
struct PluginCallContext {
    DictionaryManager* dict_manager;   // the run's shared manager, or null
    LocalBlockDedup& local_dedup;      // the calling worker's, single-threaded
    Arena& arena;                      // the calling worker's bump arena
    TimestampConverter* ts_converter;  // the body of work's converter, or null
    // The secret-redaction rules of the plugin list (Plugin::redaction_rules), set by the
    // dispatcher before each plugin runs; null when no plugin has any. A plugin that decodes
    // escapes or lays a document out anew checks what it writes against them
    // (core/redaction/rewrite_redaction.hpp).
    const RedactionRules* redaction = nullptr;
    // The whole input that the slice is part of, for what a plugin must say of the whole (a CI
    // run's status); null where a slice is compressed on its own.
    const WholeInput* input = nullptr;
    // The slice's text as the input held it, before the dispatcher removed its terminal escapes;
    // set only while the plugin of those rules runs on a slice that had escapes, empty otherwise.
    std::string_view text_with_escapes{};
    // A text of which strip_ansi leaves every run of whole lines as it stands
    // (strip_ansi_keeps_lines), set by the run that dispatches slices of it: the dispatcher looks
    // for no escapes in a slice that is such a run. Empty when none is known.
    std::string_view lines_without_escapes{};
};

// A format plugin. One object serves all worker threads of a pipeline at once, so
// every operation is const. A failing compress either throws ExecutionError or
// lets any other exception unwind; the dispatcher isolates both.
class Plugin {
public:
    virtual ~Plugin() = default;

    // Equal for two objects of one concrete type, different between types.
    virtual std::type_index type_id() const = 0;
    // The registered name; lives as long as the program.
    virtual std::string_view name() const = 0;
    // A lower value wins a confidence tie.
    virtual std::uint8_t priority() const = 0;
    // The match flag and the confidence for a slice.
    virtual std::pair<bool, float> can_handle(const Slice& slice) const = 0;
    // The literals without one of which can_handle cannot claim a slice; the dispatcher does not
    // ask a plugin whose literals a slice lacks. Default: asked on every slice.
    virtual ClaimLiterals claim_literals() const;
    // can_handle for a slice of which the dispatcher's scan has told whether one of the
    // case-blind claim literals occurs in it; the same answer. A plugin that searches its text
    // for those literals anyway overrides it to skip that search when none occurs.
    virtual std::pair<bool, float> can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const;
    virtual PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const = 0;
    virtual PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const = 0;

    // Reverses the plugin's own markers; default: a copy of the text. A decompress that hands its
    // whole text to a shared step that copies it out (placeholder expansion, record-line or
    // header-line rewriting) reads nothing of it afterwards: within a restore such a step may give
    // back the text's pages as it reads them (PassBufferScope::read_last).
    virtual std::string decompress(std::string_view text, const Dictionary& dictionary) const;
    // False only when decompress would hand back the text exactly as given, so that restoring
    // may skip it; a cheap look that allocates nothing. It answers for a non-empty text as for
    // the text's pieces cut right after line feeds: yes exactly when it does for one of them
    // (what it looks for lies within a line, and a piece starts at a line start). Restoring a
    // large text runs the checks on such pieces at once on pool workers, so it reads only its
    // arguments and constant tables. Default: it may change the text.
    virtual bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const;
    // Plugins run over this plugin's output, in order; default: none.
    virtual std::vector<std::string_view> chain_plugins() const;
    // The text with the plugin's variable parts masked; default: a copy.
    virtual std::string normalize(std::string_view text) const;
    // The inner text of an envelope this plugin recognises; default: none.
    virtual std::optional<std::string> unwrap_envelope(std::string_view text) const;
    // The literals without one of which unwrap_envelope finds no envelope; only the plugins whose
    // literals a text holds are asked to unwrap it. A plugin that finds envelopes declares them
    // (or always_asked). Default: never asked, as the default unwrap_envelope finds none.
    virtual ClaimLiterals envelope_literals() const;
    // The envelope and the inner document of a wrapped text; default: none.
    virtual std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const;

    // The secret-redaction rules this plugin applies: the dispatcher gives such a plugin every
    // slice it claims before any other plugin, and the pipeline redacts with them the text that
    // reaches the output without a plugin. Default: none.
    virtual const RedactionRules* redaction_rules() const;
    // Whether some repeated lines must stay text in their slice for this plugin rather than
    // become block references; asked once, when the dispatcher is built. Default: no.
    virtual bool keeps_repeated_lines() const;
    // Whether the repeated line `block` (with its line end) must stay text in its slice; asked
    // only of plugins that keep repeated lines, once per block about to get a reference, from
    // any thread. Default: no.
    virtual bool keeps_repeated_line(std::string_view block) const;

    // Whether decompress is known to hand back every text as given, so that restoring may leave
    // it out: only for a plugin its builder marked so (mark_decompress_keeps_text).
    friend bool decompress_keeps_text(const Plugin& plugin) noexcept { return plugin.decompress_keeps_text_; }
    // The builder's word that this plugin's type keeps the base body of decompress
    // (keeps_base_decompress); given before the plugin is shared.
    void mark_decompress_keeps_text() noexcept { decompress_keeps_text_ = true; }

private:
    bool decompress_keeps_text_ = false;
};

// Whether a plugin type keeps the base body of decompress, which hands back the text as given.
template <class P>
inline constexpr bool keeps_base_decompress =
    std::is_same_v<decltype(&P::decompress), decltype(&Plugin::decompress)>;

// Plugins are shared: a list may hold objects that other lists (of other calls) hold as well,
// which is safe since every operation is const.
using PluginList = std::vector<std::shared_ptr<const Plugin>>;

// The default body of decompress and normalize: a copy of the text. The defaults of
// chain_plugins (no chain), unwrap_envelope and peel_document (none) are the base bodies.
std::string default_copy_text(std::string_view text);

// The decompress body of plugins whose compacted text holds dictionary references: every
// reference the dictionary knows is replaced by its expanded value.
std::string expand_with_dictionary(std::string_view text, const Dictionary& dictionary);

// Whether expand_with_dictionary would change the text: it holds a reference the dictionary knows.
bool expansion_may_change(std::string_view text, const Dictionary& dictionary) noexcept;

// The length of a text without its trailing line feeds and then its trailing carriage
// returns: the measure of the no-inflation guards ("a\r\n" measures 1, "a\n\r\n" 2).
std::size_t length_without_line_ends(std::string_view text) noexcept;

// An output of one Text token with `text`, no metadata, named after the producing plugin.
PluginOutput single_text_output(std::string text, std::optional<std::string_view> plugin_name);

// Whether the compacted text is longer than the input, with or without trailing line ends.
bool output_inflates(std::string_view input, std::string_view compacted) noexcept;

// Keeps the input when the compacted text would be longer than it (output_inflates).
std::string guard_no_inflation(std::string_view input, std::string compacted);

}  // namespace brevora
