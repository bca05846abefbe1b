/*
 * Gives a block its visible form, tells which blocks stay text, and makes the entry that ties a
 * reference to its block. An entry carries both the reference and a view of the block text, so
 * that a cache which finds it by hash alone can compare the text before it uses the reference.
 */
#include "core/block_dedup/block_reference.hpp"

#include <algorithm>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/visible_text.hpp"

namespace brevora {

// The result views either the block or scratch, so it holds only while both are left alone;
// reusing scratch for the next line ends it.
std::string_view visible_block(std::string_view block, std::string& scratch) {
    CowText shown = visible_if_escaped(block);
    if (!shown.is_owned()) return block;
    scratch = std::move(shown).into_string();
    return scratch;
}

bool blocks_show_as_written(std::string_view text) noexcept {
    return !contains(text, '\x1b') && !holds_carriage_return_within_lines(text);
}

bool block_kept_in_slice(const SliceKeptBlocks& kept, std::string_view block) {
    return std::any_of(kept.keepers.begin(), kept.keepers.end(),
                       [&](const Plugin* keeper) { return keeper->keeps_repeated_line(block); });
}

BlockReferencePtr make_block_reference(DictionaryManager* manager, std::string_view block) {
    auto entry = std::make_shared<BlockReference>();
    if (manager != nullptr) {
        auto [reference, kept] = manager->register_macro_kept(block);
        entry->reference = std::move(reference);
        if (kept) {
            // The view is only as good as the manager's copy, which must outlive the entry.
            entry->text = *kept;
            return entry;
        }
    } else {
        entry->reference = std::string(block);
    }
    // The view is taken after the string has its final place inside the shared entry: a short
    // string keeps its characters in the object itself, so moving it afterwards would leave the
    // view dangling.
    entry->text = entry->reference;  // the block is its own reference
    return entry;
}

std::optional<std::vector<Token>> replacement_if_same(const BlockReference& entry, std::string_view block) {
    if (entry.text != block) return std::nullopt;
    std::vector<Token> tokens;
    tokens.push_back(Token::make_dict_ref(entry.reference));
    return tokens;
}

}  // namespace brevora
