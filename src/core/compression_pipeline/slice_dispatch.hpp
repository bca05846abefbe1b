#pragma once
// One body of work's dispatching (short or sequential run, peeled inner document, chunk worker):
// turns lines and slicer items into tokens and keeps the input's line structure around them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/compression_pipeline/parse_stats.hpp"
#include "core/content_analyzer/classification_memo.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/redaction/secret_lines.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/slicer_item.hpp"
#include "core/utils/arena.hpp"

namespace brevora {

class DictionaryManager;
class TextSlicer;
class TimestampConverter;

// Whether the slicer makes separator slices (paragraph or block mode with separators kept).
constexpr bool separator_slices_kept(bool omit_separator_slices, std::uint8_t slicing_mode) noexcept {
    return !omit_separator_slices && slicing_mode != 0;
}

// Confined to one thread.
class SliceDispatchRun {
public:
    // `separators_kept`: the slicer makes separator slices (paragraph or block mode with
    // omit_separator_slices off), which then stand for the line feeds around blank lines.
    // Statistics are recorded into `stats`, which outlives the run; the classifier's answers into
    // `classifications` when given (the call's memo, shared by its bodies), else into the run's own.
    SliceDispatchRun(const PluginDispatcher& dispatcher, DictionaryManager* manager, const BlockDedupConfig& dedup,
                     TimestampConverter* ts_converter, StickySlot sticky, bool separators_kept, DispatchStats& stats,
                     ClassificationMemo* classifications = nullptr);
    SliceDispatchRun(const SliceDispatchRun&) = delete;
    SliceDispatchRun& operator=(const SliceDispatchRun&) = delete;

    // Finds the slice's candidates, dispatches it, records its statistics and appends its tokens.
    // True when the plugin ended its output with a line feed that the slice text did not have.
    // `ahead`: a scan made of the slice's text before (as PluginDispatcher::dispatch_preferring takes it).
    bool dispatch_and_record(const Slice& slice, const SliceScan* ahead = nullptr);

    // Dispatches the slices among `items` in order; a terminated slice is followed by a "\n"
    // token (unless its plugin already ended the output with one the slice did not have) and
    // an omitted blank line is kept as text, so lines are neither glued nor parted.
    void append_items(std::span<SlicerItem> items);

    // Offers the line's block (offered_block) to the block cache the run holds. A repeated block
    // stands as its reference (place_reference); any other line goes to the slicer (slice_line).
    // `hash`, when given, is the block hash of the line's block (foresee_line).
    void offer_line(TextSlicer& slicer, SharedBlockDedup::Session& blocks, const StreamLine& line,
                    std::optional<std::uint64_t> hash = std::nullopt);
    // The block hash of a line offered soon, whose table memory the cache starts loading now, so
    // that its lookup does not wait for it; nothing for a line too short to be offered.
    std::optional<std::uint64_t> foresee_line(const SharedBlockDedup::Session& blocks, const StreamLine& line);

    // The block of a line: as the input wrote it (the line with "\n" when terminated) and as the
    // output shows it (shown_block), which the block caches know.
    struct LineBlock {
        std::string_view written;
        std::string_view shown;
    };
    // The block of the line when the line is offered to the block cache at all: not when its
    // shown block is too short, nor, with a privacy plugin, when it holds a secret only with the
    // lines around it (a private-key block, a name and the lines up to its value: SecretLines),
    // which must reach their slice together. Follows the lines of the run in order. The views
    // last until the next call.
    std::optional<LineBlock> offered_block(const StreamLine& line);
    // Tells whether the blocks of the lines offered from now on show as written
    // (blocks_show_as_written of the text they come from), which spares each a look.
    void expect_blocks_as_written(bool as_written) noexcept { blocks_as_written_ = as_written; }
    // Tells whether the lines offered from now on may hold a private-key marker
    // (PrivateKeyLines::expect_markers).
    void expect_key_markers(bool may_hold) noexcept { secret_lines_.expect_key_markers(may_hold); }
    // The text that the lines offered from now on are views of, which is looked ahead in for
    // the value of a name, and its lines that may leave a name waiting
    // (NameValueLines::follow_text); empty when they are no views of one text.
    void follow_text(std::string_view text, std::vector<std::size_t> name_candidates) {
        secret_lines_.follow_text(text, std::move(name_candidates));
    }
    // The same with the groups of members of `text` found beforehand (SecretLines::member_groups).
    void follow_text(std::string_view text, std::vector<std::size_t> name_candidates,
                     std::vector<ByteRange> member_groups) {
        secret_lines_.follow_text(text, std::move(name_candidates), std::move(member_groups));
    }
    // The lines offered from now on are copies released together, views of `batch`
    // (SecretLines::follow_batch).
    void follow_batch(std::string_view batch) { secret_lines_.follow_batch(batch); }
    // Closes the pending paragraph, then puts the reference of a repeated block in place.
    void place_reference(TextSlicer& slicer, std::string_view reference);
    // Gives the line to the slicer and dispatches every slice it completes. The line is the one
    // last asked about with offered_block, whose group of secret lines, if any, the slicer keeps
    // together.
    void slice_line(TextSlicer& slicer, const StreamLine& line);

    void append_tokens(std::vector<Token> tokens);

    // Hands the plugins of the slices dispatched from now on the whole input they are part of.
    void see_whole_input(const WholeInput& input) noexcept { ctx_.input = &input; }
    // Tells that the slices dispatched from now on may be runs of whole lines of `text`, of
    // which strip_ansi leaves every such run as it stands (strip_ansi_keeps_lines); empty when
    // none is known.
    void see_lines_without_escapes(std::string_view text) noexcept { ctx_.lines_without_escapes = text; }

    std::vector<Token>& tokens() noexcept { return tokens_; }
    Arena& arena() noexcept { return arena_; }

private:
    // Whether the item at `index` is a separator slice made of `newlines` line feeds or more.
    bool is_separator(std::span<const SlicerItem> items, std::size_t index, std::size_t newlines) const;

    const PluginDispatcher& dispatcher_;
    DictionaryManager* manager_;
    BlockDedupConfig dedup_;
    Arena arena_;
    LocalBlockDedup local_dedup_;
    PluginCallContext ctx_;
    StickySlot sticky_;
    bool separators_kept_;
    DispatchStats& stats_;
    ClassificationMemo own_classifications_;
    ClassificationMemo& classifications_;
    bool classifier_debug_;  // the classifier's debug lines are asked for (read once per run)
    std::vector<Token> tokens_;
    // The block of the line last looked at: as written, where a bare "\n" did not end the line,
    // and as shown, where that differs.
    LineBlock block_of(const StreamLine& line) {
        const std::string_view written = line_block(line, block_);
        return LineBlock{written, shown_block(written, blocks_as_written_, shown_)};
    }
    std::string block_;
    std::string shown_;
    bool blocks_as_written_ = false;
    std::vector<SlicerItem> items_;  // reused for every push
    SecretLines secret_lines_;
};

}  // namespace brevora
