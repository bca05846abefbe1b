#include "core/compression_pipeline/token_merging.hpp"

#include <utility>

namespace brevora {

std::vector<Token> merge_adjacent_text_tokens(std::vector<Token> tokens) {
    std::vector<Token> result;
    if (tokens.empty()) return result;
    result.reserve(tokens.size());
    result.push_back(std::move(tokens.front()));
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        Token& current = result.back();
        if (current.kind == Token::Kind::Text && tokens[i].kind == Token::Kind::Text) {
            current.text += tokens[i].text;
        } else {
            result.push_back(std::move(tokens[i]));
        }
    }
    return result;
}

}  // namespace brevora
