#pragma once
// Restores the text of a CompressionOutput: joins the tokens, lets every plugin reverse
// its own markers, restores the "$PL" tag, expands references and rebuilds fuzzy duplicates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/reference_expander.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/rehydration_pipeline/rehydration_error.hpp"

namespace brevora {

// The expansion limit for a record read from `json_length` bytes of JSON that states it was made
// from `original_size` bytes of text (0: states nothing): the larger of 64 × json_length + 1 MiB
// and original_size + original_size / 8 + 1 MiB, the latter at most 2^14 × json_length, so that
// a small record cannot claim more than compress ever shrinks text by (saturating).
std::size_t rehydration_expansion_limit(std::size_t json_length, std::uint64_t original_size = 0) noexcept;

// Built for one decompress call and used on one thread.
class RehydrationPipeline {
public:
    // Sorts the plugins by priority, lowest first (stable). With `allow_unresolved` no
    // leftover-reference check is made. `expansion_limit` caps the restored text (and
    // every text expanded on the way) in bytes; exceeding it fails the call with
    // "E_REHYDRATION_EXPANSION_LIMIT:{limit}". decompress passes
    // rehydration_expansion_limit of the JSON text's length and the size the record states.
    RehydrationPipeline(Dictionary dictionary, PluginList plugins, bool allow_unresolved,
                        std::size_t expansion_limit);

    // rehydrate with the model-reader mode off. Throws RehydrationError.
    std::string run(const CompressionOutput& output) const;
    // The same for a record read with borrowed token texts (its dictionary is not read: the
    // pipeline's own is used). The record's tokens and their texts are released as soon as they
    // are joined.
    std::string run(CompressionRecordView&& record) const;

    // The restored text; `ai_mode` keeps only the lines a model reader needs. Throws
    // RehydrationError.
    std::string rehydrate(const CompressionOutput& output, bool ai_mode) const;

    // Text and marker values as they stand, DictRef texts expanded. Throws
    // RehydrationError.
    std::string join_tokens(const std::vector<Token>& tokens, bool ai_mode) const;

private:
    // The text that `join(expander)` joins, restored.
    std::string restore(const std::function<std::string(ReferenceExpander&)>& join, const CompressionMetadata& metadata,
                        bool ai_mode) const;
    // The first plugin from index `from` on whose decompress may change the text (its skip
    // check answers yes; a large text is checked side by side on the pool), or the number of
    // plugins when none may.
    std::size_t next_changing_pass(std::string_view text, std::size_t from) const;
    // Whether plugin `i` is not skipped as keeping every text, and its check answers yes for `text`.
    bool may_change(std::size_t i, std::string_view text) const;
    // next_changing_pass with the whole text checked by windows of plugins at once.
    std::size_t first_change_in_windows(std::string_view text, std::size_t from) const;
    // next_changing_pass from the checks of the text's line pieces.
    std::size_t first_change_in_pieces(std::span<const std::string_view> pieces, std::size_t from) const;
    // first_change_in_pieces on the calling thread alone.
    std::size_t first_change_in_pieces_in_order(std::span<const std::string_view> pieces, std::size_t from) const;
    // The tokens' texts joined; `copied(i)`, when given, is called once token i's text is copied
    // (joined_parts).
    std::string join_within_limit(std::span<const TokenView> tokens, bool ai_mode, ReferenceExpander& expander,
                                  const std::function<void(std::size_t)>& copied = {}) const;

    PluginList plugins_;
    std::vector<bool> keeps_text_;  // per plugin: decompress_keeps_text
    Dictionary dictionary_;
    bool allow_unresolved_;
    std::size_t expansion_limit_;
};

}  // namespace brevora
