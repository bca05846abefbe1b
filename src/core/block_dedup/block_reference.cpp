#include "core/block_dedup/block_reference.hpp"

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace brevora {

bool block_admitted(std::size_t block_size, const BlockDedupConfig& config) noexcept {
    // 4 x units without overflow: 2^62 units or more admit no block.
    if (config.min_block_units >= (std::uint64_t{1} << 62)) return false;
    return block_size >= 4 * config.min_block_units;
}

bool block_kept_in_slice(const PrivacyPlugin* privacy, std::string_view block) {
    return holds_secret(privacy, block);
}

BlockReferencePtr make_block_reference(DictionaryManager* manager, std::string_view block) {
    return std::make_shared<const BlockReference>(
        BlockReference{register_macro_if_managed(manager, block), std::string(block)});
}

std::optional<std::vector<Token>> replacement_if_same(const BlockReference& entry, std::string_view block) {
    if (entry.text != block) return std::nullopt;
    std::vector<Token> tokens;
    tokens.push_back(Token::make_dict_ref(entry.reference));
    return tokens;
}

}  // namespace brevora
