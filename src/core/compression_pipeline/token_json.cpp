#include "core/compression_pipeline/token_json.hpp"

#include <algorithm>
#include <utility>

#include "core/compression_pipeline/token_accounting.hpp"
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
    return std::move(piece_);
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
