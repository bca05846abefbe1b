#include "core/compression_pipeline/token_json_in_order.hpp"

#include <cstring>
#include <utility>

#include "core/utils/ascii_run.hpp"

namespace brevora {

namespace {

// What the joiner writes of a piece besides its texts, at most: separators and a text run's
// opening and closing.
constexpr std::size_t kJoinBytes = 64;

}  // namespace

TokenJsonInOrder::TokenJsonInOrder(ResultRoom room, std::string_view opening)
    : room_(room), joiner_([this](std::string_view fragment) { emit(fragment); }) {
    // The joiner has handed on the array's opening: in the room, it goes after the record's.
    if (!open_record_in_room(room_, opening, offset_)) return;
    const std::string_view bracket = out_.fragments.front();
    out_.fragments.clear();
    in_room_ = true;
    emit(bracket);
}

void TokenJsonInOrder::emit(std::string_view fragment) {
    if (!in_room_) {
        out_.fragments.push_back(fragment);
        return;
    }
    char* const to = room_.data + offset_;
    std::memcpy(to, fragment.data(), fragment.size());
    out_.fragments.emplace_back(to, fragment.size());
    offset_ += fragment.size();
}

bool TokenJsonInOrder::add(TokenJsonPiece& piece) {
    // Once a piece is kept, every later one is: what they hold is read when the text is made.
    const std::size_t bytes = piece.first_text.size() + piece.middle.size() + piece.last_text.size();
    if (in_room_ && kept_.empty() && bytes + kJoinBytes <= room_.capacity - offset_) {
        piece.known_ascii =
            is_ascii_text(piece.first_text) && is_ascii_text(piece.middle) && is_ascii_text(piece.last_text);
        if (piece.known_ascii) {
            joiner_.add(piece);
            return true;
        }
    }
    kept_.push_back(std::move(piece));
    return false;
}

TokenJson TokenJsonInOrder::finish() {
    // The kept pieces are joined once none is added any more, so that their views stay valid.
    in_room_ = in_room_ && kept_.empty() && kJoinBytes <= room_.capacity - offset_;
    for (const TokenJsonPiece& piece : kept_) joiner_.add(piece);
    joiner_.finish();
    out_.compressed_size = joiner_.compressed_size();
    out_.compressed_tokens = joiner_.compressed_tokens();
    return std::move(out_);
}

}  // namespace brevora
