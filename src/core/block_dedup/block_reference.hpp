#pragma once
// What both block caches share: which blocks qualify, the reference a repeated block gets, and
// the single DictRef token that replaces it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"

namespace brevora {

class DictionaryManager;
class Plugin;

// A repeated block and the reference that replaces it. The block text is kept so that a hash
// hit is confirmed against the text before the reference is used: two blocks whose hashes
// collide never share a reference. It views the dictionary manager's copy of the block, or the
// reference itself where the block is its own reference (so a BlockReference is never copied).
struct BlockReference {
    std::string reference;
    std::string_view text;
};

using BlockReferencePtr = std::shared_ptr<const BlockReference>;

// Blocks shorter than 4 x min_block_units bytes are never replaced. Asked for every line.
inline bool block_admitted(std::size_t block_size, const BlockDedupConfig& config) noexcept {
    // 4 x units without overflow: 2^62 units or more admit no block.
    if (config.min_block_units >= (std::uint64_t{1} << 62)) return false;
    return block_size >= 4 * config.min_block_units;
}

// A block as the output shows it (visible_if_escaped): repeated blocks are told, admitted and
// kept in that form, so that a coloured or rewritten line and the same line as a terminal shows
// it are one block, and no reference brings an escape or a carriage return back. `as_is`: the
// caller knows that the block holds neither (blocks_show_as_written of the text it comes from).
// Built in `scratch` where it differs, else the block itself. Asked for every line.
std::string_view visible_block(std::string_view block, std::string& scratch);
inline std::string_view shown_block(std::string_view block, bool as_is, std::string& scratch) {
    return as_is ? block : visible_block(block, scratch);
}

// Whether every block of the lines of `text` shows as written: the text holds no escape byte and
// no carriage return but those of its CR LF line ends, which no line block holds.
bool blocks_show_as_written(std::string_view text) noexcept;

// Which repeated blocks stay text in their slice rather than become a reference: those that
// one of the plugins that keep repeated lines asks for (Plugin::keeps_repeated_line).
struct SliceKeptBlocks {
    // The plugins that keep repeated lines, asked in this order.
    std::vector<const Plugin*> keepers;

    bool any() const noexcept { return !keepers.empty(); }
};

// Whether a repeated block must stay text in its slice rather than become a reference.
bool block_kept_in_slice(const SliceKeptBlocks& kept, std::string_view block);

// Registers the block as a macro with the manager ("$M{}"), or takes the text itself without one.
BlockReferencePtr make_block_reference(DictionaryManager* manager, std::string_view block);

// The replacement of a block whose entry `entry` holds it, or nothing when the entry belongs
// to another block with the same hash.
std::optional<std::vector<Token>> replacement_if_same(const BlockReference& entry, std::string_view block);

}  // namespace brevora
