#include "core/compression_pipeline/token_json.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "core/compression_pipeline/token_accounting.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/json/json_writer.hpp"

namespace brevora {

namespace {

// A text of the piece grows by doubling up to this size, and to the writer's room past it.
constexpr std::size_t kLargeText = std::size_t{256} << 10;

}  // namespace

void TokenJsonWriter::make_room(std::string& text, std::size_t more) const {
    const std::size_t needed = text.size() + more;
    if (needed <= text.capacity() || needed < kLargeText || text.capacity() >= room_) return;
    text.reserve(std::max(room_, needed));
}

void TokenJsonWriter::add(const Token& token) {
    if (token.kind == Token::Kind::Text) {
        make_room(run_, token.text.size());
        write_json_string_body(run_, token.text);
        run_bytes_ += token.text.size();
        return;
    }
    close_run();
    make_room(piece_.middle, token.text.size() + 1);
    if (!piece_.middle.empty()) piece_.middle += ',';
    write_token_json(piece_.middle, token);
    piece_.middle_bytes += accounted_bytes(token);
    piece_.middle_model_tokens += accounted_model_tokens(token);
    written_ = true;
}

void TokenJsonWriter::close_run() {
    if (run_bytes_ == 0) return;
    if (!written_) {
        piece_.starts_with_text = true;
        piece_.first_text = std::exchange(run_, std::string());
        piece_.first_text_bytes = run_bytes_;
    } else {
        make_room(piece_.middle, run_.size() + 12);
        if (!piece_.middle.empty()) piece_.middle += ',';
        piece_.middle += "{\"Text\":\"";
        piece_.middle += run_;
        piece_.middle += "\"}";
        piece_.middle_bytes += run_bytes_;
        piece_.middle_model_tokens += text_model_tokens(run_bytes_);
        run_.clear();
    }
    written_ = true;
    run_bytes_ = 0;
}

TokenJsonPiece TokenJsonWriter::finish() && {
    if (run_bytes_ != 0) {
        if (!written_) {
            close_run();
            piece_.only_text = true;
        } else {
            piece_.ends_with_text = true;
            piece_.last_text = std::move(run_);
            piece_.last_text_bytes = run_bytes_;
        }
    }
    piece_.known_ascii =
        is_ascii_text(piece_.first_text) && is_ascii_text(piece_.middle) && is_ascii_text(piece_.last_text);
    return std::move(piece_);
}

namespace {

// A piece of merged_token_json is closed once its JSON reaches this size.
constexpr std::size_t kMergedPieceBytes = std::size_t{1} << 20;
// The JSON of a token besides its text, about: its kind's key, quotes and a separator.
constexpr std::size_t kTokenJsonOverhead = 16;

// Writes a run of Text tokens as one Text token into `piece`, releasing their texts.
void write_text_run(TokenJsonPiece& piece, std::span<Token> run) {
    std::uint64_t bytes = 0;
    piece.middle += "{\"Text\":\"";
    for (Token& token : run) {
        // Escaping the texts one after the other escapes their concatenation.
        write_json_string_body(piece.middle, token.text);
        bytes += token.text.size();
        std::string().swap(token.text);
    }
    piece.middle += "\"}";
    piece.middle_bytes += bytes;
    piece.middle_model_tokens += text_model_tokens(bytes);
}

}  // namespace

std::vector<TokenJsonPiece> merged_token_json(std::vector<Token> tokens) {
    std::vector<TokenJsonPiece> pieces;
    // About the JSON of the tokens not yet written: a piece is given room for that much when it
    // is less than a piece holds, so that a small output does not take a large piece's room.
    std::size_t unwritten = 0;
    for (const Token& token : tokens) unwritten += token.text.size() + kTokenJsonOverhead;
    const auto count_out = [&unwritten](const Token& token) {
        unwritten -= std::min(unwritten, token.text.size() + kTokenJsonOverhead);
    };
    for (std::size_t i = 0; i < tokens.size();) {
        if (pieces.empty() || pieces.back().middle.size() >= kMergedPieceBytes) {
            const std::size_t room = std::min(unwritten, kMergedPieceBytes);
            pieces.emplace_back().middle.reserve(room + room / 8);
        }
        TokenJsonPiece& piece = pieces.back();
        if (!piece.middle.empty()) piece.middle += ',';
        Token& token = tokens[i];
        if (token.kind == Token::Kind::Text) {
            std::size_t end = i + 1;
            while (end < tokens.size() && tokens[end].kind == Token::Kind::Text) ++end;
            for (std::size_t k = i; k < end; ++k) count_out(tokens[k]);
            write_text_run(piece, std::span(tokens).subspan(i, end - i));
            i = end;
            continue;
        }
        count_out(token);
        write_token_json(piece.middle, token);
        piece.middle_bytes += accounted_bytes(token);
        piece.middle_model_tokens += accounted_model_tokens(token);
        std::string().swap(token.text);
        ++i;
    }
    return pieces;
}

namespace {

constexpr std::string_view kTextOpen = "{\"Text\":\"";
constexpr std::string_view kTextClose = "\"}";

// Builds the fragments, merging the text tokens that meet at the borders of the pieces.
class TokenJsonJoiner {
public:
    void add(const TokenJsonPiece& piece) {
        // A chunk without tokens stands between nothing: texts on either side merge.
        if (!piece.starts_with_text && piece.middle.empty() && !piece.ends_with_text) return;
        if (piece.only_text) {
            hold_text(piece.first_text, piece.first_text_bytes);
            return;
        }
        if (piece.starts_with_text) hold_text(piece.first_text, piece.first_text_bytes);
        close_text();
        if (!piece.middle.empty()) {
            separate();
            out_.fragments.push_back(piece.middle);
            out_.compressed_size += piece.middle_bytes;
            out_.compressed_tokens += piece.middle_model_tokens;
        }
        if (piece.ends_with_text) hold_text(piece.last_text, piece.last_text_bytes);
    }

    TokenJson finish() && {
        close_text();
        out_.fragments.push_back("]");
        return std::move(out_);
    }

private:
    void separate() {
        if (!first_) out_.fragments.push_back(",");
        first_ = false;
    }
    void hold_text(std::string_view body, std::uint64_t bytes) {
        held_.push_back(body);
        held_bytes_ += bytes;
    }
    // Writes the held texts as one Text token, counted as one.
    void close_text() {
        if (held_.empty()) return;
        separate();
        out_.fragments.push_back(kTextOpen);
        out_.fragments.insert(out_.fragments.end(), held_.begin(), held_.end());
        out_.fragments.push_back(kTextClose);
        out_.compressed_size += held_bytes_;
        out_.compressed_tokens += text_model_tokens(held_bytes_);
        held_.clear();
        held_bytes_ = 0;
    }

    TokenJson out_{{"["}};
    bool first_ = true;
    std::vector<std::string_view> held_;
    std::uint64_t held_bytes_ = 0;
};

}  // namespace

TokenJson join_token_json_pieces(std::span<const TokenJsonPiece> pieces) {
    TokenJsonJoiner joiner;
    for (const TokenJsonPiece& piece : pieces) joiner.add(piece);
    return std::move(joiner).finish();
}

}  // namespace brevora
