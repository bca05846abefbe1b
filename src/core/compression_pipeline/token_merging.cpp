#include "core/compression_pipeline/token_merging.hpp"

#include <string>
#include <utility>

namespace brevora {

namespace {

constexpr std::size_t kCoalesceTokenRoom = 128;
constexpr std::size_t kCoalesceBufferRoom = 64000;

}  // namespace

std::vector<Token> merge_adjacent_text_tokens(std::vector<Token> tokens) {
    std::vector<Token> result;
    if (tokens.empty()) return result;
    result.reserve(tokens.size());
    result.push_back(std::move(tokens.front()));
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        Token& current = result.back();
        if (current.kind != Token::Kind::Text || tokens[i].kind != Token::Kind::Text) {
            result.push_back(std::move(tokens[i]));
            continue;
        }
        // A run of text tokens joins the one before it: room for the whole run at once.
        std::size_t end = i;
        std::size_t size = current.text.size();
        for (; end < tokens.size() && tokens[end].kind == Token::Kind::Text; ++end) size += tokens[end].text.size();
        current.text.reserve(size);
        for (; i < end; ++i) current.text += tokens[i].text;
        --i;
    }
    return result;
}

std::vector<Token> coalesce_text_tokens(std::vector<Token> tokens) {
    std::vector<Token> result;
    if (tokens.empty()) return result;
    result.reserve(kCoalesceTokenRoom);
    // One growing buffer serves every run; each run's token gets an exact-size copy, so a token
    // never carries the buffer's spare room.
    std::string buffer;
    buffer.reserve(kCoalesceBufferRoom);
    for (Token& token : tokens) {
        if (token.kind == Token::Kind::Text) {
            buffer += token.text;
            continue;
        }
        if (!buffer.empty()) {
            result.push_back(Token::make_text(buffer));
            buffer.clear();
        }
        result.push_back(std::move(token));
    }
    if (!buffer.empty()) result.push_back(Token::make_text(std::move(buffer)));
    return result;
}

}  // namespace brevora
