#include "core/compression_pipeline/slice_dispatch.hpp"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "core/block_dedup/block_hash.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/visible_text.hpp"

namespace brevora {

namespace {

// The token as the output shows it (visible_if_escaped): a plugin may have written an escape or a
// carriage return that it read around its slice's text or decoded from it.
void show_as_terminal(Token& token) {
    if (token.kind == Token::Kind::DictRef) return;
    CowText shown = visible_if_escaped(token.text);
    if (shown.is_owned()) token.text = std::move(shown).into_string();
}

}  // namespace

SliceDispatchRun::SliceDispatchRun(const PluginDispatcher& dispatcher, DictionaryManager* manager,
                                   const BlockDedupConfig& dedup, TimestampConverter* ts_converter, StickySlot sticky,
                                   bool separators_kept, DispatchStats& stats, ClassificationMemo* classifications)
    : dispatcher_(dispatcher),
      manager_(manager),
      dedup_(dedup),
      local_dedup_(dedup),
      ctx_{manager, local_dedup_, arena_, ts_converter},
      sticky_(sticky),
      separators_kept_(separators_kept),
      stats_(stats),
      classifications_(classifications != nullptr ? *classifications : own_classifications_),
      classifier_debug_(std::getenv("BV_CC_DBG") != nullptr) {}

bool SliceDispatchRun::dispatch_and_record(const Slice& slice, const SliceScan* ahead) {
    const auto t0 = std::chrono::steady_clock::now();
    // The content analyzer's candidates matter only to a ranking of two plugins or more whose order they
    // can change. While the classifier's debug lines are asked for, every slice is classified as it
    // comes, so that each writes its lines.
    PreferredNames candidates{[&] { return candidate_plugins_for_slice(slice, &classifications_); },
                              may_be_slice_candidate};
    if (classifier_debug_) {
        candidates.names = [names = candidates.names()] { return names; };
    }
    PluginOutput output = dispatcher_.dispatch_preferring(slice, candidates, ctx_, sticky_, ahead);
    record_parse_stats(stats_, output, ObservedDuration::from(std::chrono::steady_clock::now() - t0), 1, slice.id);
    for (Token& token : output.tokens) show_as_terminal(token);
    const bool adds_line_end = !output.tokens.empty() && output.tokens.back().kind == Token::Kind::Text &&
                               output.tokens.back().text.ends_with('\n') && !slice.text.view().ends_with('\n');
    for (Token& token : output.tokens) tokens_.push_back(std::move(token));
    return adds_line_end;
}

bool SliceDispatchRun::is_separator(std::span<const SlicerItem> items, std::size_t index,
                                    std::size_t newlines) const {
    if (!separators_kept_ || index >= items.size() || !items[index].is_slice()) return false;
    const std::string_view text = items[index].slice->text.view();
    return text.size() >= newlines && text.find_first_not_of('\n') == std::string_view::npos;
}

void SliceDispatchRun::append_items(std::span<SlicerItem> items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        SlicerItem& item = items[i];
        if (!item.is_slice()) {
            std::string line(item.omitted_line);
            if (item.terminated) line += '\n';
            tokens_.push_back(Token::make_text(std::move(line)));
            show_as_terminal(tokens_.back());
            continue;
        }
        // Some plugins end every output with a line feed; that one then stands for the slice's
        // own line end. A separator slice holds its own line feeds; a "\n\n" one also stands
        // for the line feed of the paragraph before it.
        const bool plugin_ended_line = dispatch_and_record(*item.slice);
        if (!item.terminated || plugin_ended_line || is_separator(items, i, 1) || is_separator(items, i + 1, 2)) {
            continue;
        }
        tokens_.push_back(Token::make_text("\n"));
    }
}

void SliceDispatchRun::offer_line(TextSlicer& slicer, SharedBlockDedup::Session& blocks, const StreamLine& line,
                                  std::optional<std::uint64_t> hash) {
    if (const std::optional<LineBlock> block = offered_block(line)) {
        if (const std::optional<std::string_view> reference = blocks.dedup_block(
                block->shown, hash ? *hash : block_hash(block->shown), manager_, block->written)) {
            place_reference(slicer, *reference);
            return;
        }
    }
    slice_line(slicer, line);
}

std::optional<std::uint64_t> SliceDispatchRun::foresee_line(const SharedBlockDedup::Session& blocks,
                                                            const StreamLine& line) {
    // A line shown as written is too short for a block when its text is.
    if (blocks_as_written_ && !block_admitted(line.text.size() + (line.terminated ? 1 : 0), dedup_)) {
        return std::nullopt;
    }
    // A block shown as written whose line a CR LF ended is the line and "\n": it is hashed as
    // it stands, not copied without the CR first.
    const bool ended_by_cr = line.terminated && line.text.data()[line.text.size()] != '\n';
    std::uint64_t hash = 0;
    if (blocks_as_written_ && ended_by_cr) {
        hash = line_block_hash(line.text);
    } else {
        const std::string_view shown = block_of(line).shown;
        if (!block_admitted(shown.size(), dedup_)) return std::nullopt;
        hash = block_hash(shown);
    }
    blocks.prefetch(hash);
    return hash;
}

std::optional<SliceDispatchRun::LineBlock> SliceDispatchRun::offered_block(const StreamLine& line) {
    if (dispatcher_.redaction_rules() != nullptr && secret_lines_.within(line.text)) return std::nullopt;
    if (blocks_as_written_ && !block_admitted(line.text.size() + (line.terminated ? 1 : 0), dedup_)) {
        return std::nullopt;
    }
    const LineBlock block = block_of(line);
    if (!block_admitted(block.shown.size(), dedup_)) return std::nullopt;
    return block;
}

void SliceDispatchRun::place_reference(TextSlicer& slicer, std::string_view reference) {
    items_.clear();
    slicer.end_pending(items_);
    append_items(items_);
    tokens_.push_back(Token::make_dict_ref(std::string(reference)));
}

void SliceDispatchRun::slice_line(TextSlicer& slicer, const StreamLine& line) {
    items_.clear();
    slicer.push_line(line, items_, dispatcher_.redaction_rules() != nullptr && secret_lines_.binds_next());
    append_items(items_);
}

void SliceDispatchRun::append_tokens(std::vector<Token> tokens) {
    for (Token& token : tokens) {
        show_as_terminal(token);
        tokens_.push_back(std::move(token));
    }
}

}  // namespace brevora
