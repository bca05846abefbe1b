#include "core/compression_pipeline/result_room.hpp"

#include <cstring>
#include <utility>

#include "core/utils/prefault.hpp"

namespace brevora {

namespace {

// What the joiner writes of a piece besides its texts, at most: separators and a text run's
// opening and closing.
constexpr std::size_t kJoinBytes = 64;

}  // namespace

TokenJsonInRoom::TokenJsonInRoom(ResultRoom room, std::string_view opening, std::size_t pieces)
    : room_(room), joiner_([this](std::string_view fragment) { emit(fragment); }), pieces_(pieces), done_(pieces, 0) {
    // The joiner has handed on the array's opening: in the room, it goes after the record's.
    if (room_.data == nullptr || opening.size() + kJoinBytes > room_.capacity) return;
    ask_huge_pages(room_.data, room_.capacity);
    const std::string_view bracket = rest_.fragments.front();
    rest_.fragments.clear();
    std::memcpy(room_.data, opening.data(), opening.size());
    written_ = opening.size();
    in_room_ = true;
    emit(bracket);
}

void TokenJsonInRoom::emit(std::string_view fragment) {
    if (!in_room_) {
        rest_.fragments.push_back(fragment);
        return;
    }
    std::memcpy(room_.data + written_, fragment.data(), fragment.size());
    written_ += fragment.size();
}

bool TokenJsonInRoom::fits(const TokenJsonPiece& piece) const noexcept {
    const std::size_t bytes = piece.first_text.size() + piece.middle.size() + piece.last_text.size() + kJoinBytes;
    return piece.known_ascii && bytes <= room_.capacity - written_;
}

void TokenJsonInRoom::piece_done(std::size_t k, TokenJsonPiece piece) {
    std::unique_lock lock(mutex_);
    pieces_[k] = std::move(piece);
    done_[k] = 1;
    if (!writing_) write_done_pieces(lock);
}

void TokenJsonInRoom::write_done_pieces(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    while (next_ < pieces_.size() && done_[next_] != 0) {
        TokenJsonPiece& piece = pieces_[next_];
        // Written outside the lock: the other workers only mark their pieces done meanwhile.
        lock.unlock();
        in_room_ = in_room_ && fits(piece);
        joiner_.add(piece);
        if (in_room_) piece = TokenJsonPiece();
        lock.lock();
        ++next_;
    }
    writing_ = false;
}

TokenJson TokenJsonInRoom::finish() {
    // A run of texts at the end is closed, and the array with it, where there is room for it.
    in_room_ = in_room_ && kJoinBytes <= room_.capacity - written_;
    joiner_.finish();
    rest_.compressed_size = joiner_.compressed_size();
    rest_.compressed_tokens = joiner_.compressed_tokens();
    return std::move(rest_);
}

}  // namespace brevora
