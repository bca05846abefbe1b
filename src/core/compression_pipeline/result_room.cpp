#include "core/compression_pipeline/result_room.hpp"

#include <cstring>
#include <utility>

#include "core/utils/prefault.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// What the joiner writes of a piece besides its texts, at most: separators and a text run's
// opening and closing.
constexpr std::size_t kJoinBytes = 64;
// Fragments up to this size are copied where they are placed, under the lock.
constexpr std::size_t kCopiedAtOnceBytes = 64;

}  // namespace

TokenJsonInRoom::TokenJsonInRoom(ResultRoom room, std::string_view opening, std::size_t pieces)
    : room_(room),
      piece_copies_(pieces),
      joiner_([this](std::string_view fragment) { emit(fragment); }),
      pieces_(pieces),
      done_(pieces, 0) {
    // The joiner has handed on the array's opening: in the room, it goes after the record's.
    if (room_.data == nullptr || opening.size() + kJoinBytes > room_.capacity) return;
    ask_huge_pages(room_.data, room_.capacity);
    const std::string_view bracket = out_.fragments.front();
    out_.fragments.clear();
    std::memcpy(room_.data, opening.data(), opening.size());
    offset_ = opening.size();
    in_room_ = true;
    emit(bracket);
}

TokenJsonInRoom::~TokenJsonInRoom() {
    std::unique_lock lock(mutex_);
    copied_.wait(lock, [&] { return copying_ == 0; });
}

void TokenJsonInRoom::emit(std::string_view fragment) {
    if (!in_room_) {
        out_.fragments.push_back(fragment);
        return;
    }
    char* const to = room_.data + offset_;
    if (fragment.size() <= kCopiedAtOnceBytes) {
        std::memcpy(to, fragment.data(), fragment.size());
    } else {
        copies_.push_back(Copy{to, fragment});
    }
    out_.fragments.emplace_back(to, fragment.size());
    offset_ += fragment.size();
}

bool TokenJsonInRoom::fits(const TokenJsonPiece& piece) const noexcept {
    const std::size_t bytes = piece.first_text.size() + piece.middle.size() + piece.last_text.size() + kJoinBytes;
    return piece.known_ascii && bytes <= room_.capacity - offset_;
}

void TokenJsonInRoom::copy_piece(std::size_t k) {
    for (const Copy& copy : piece_copies_[k]) std::memcpy(copy.to, copy.from.data(), copy.from.size());
    piece_copies_[k] = {};
    pieces_[k] = TokenJsonPiece();
    const std::lock_guard lock(mutex_);
    if (--copying_ == 0) copied_.notify_all();
}

void TokenJsonInRoom::piece_done(std::size_t k, TokenJsonPiece piece) {
    // The pieces that this one's end lets take their place in the room.
    std::size_t first = 0;
    std::size_t last = 0;
    {
        const std::lock_guard lock(mutex_);
        pieces_[k] = std::move(piece);
        done_[k] = 1;
        first = last = next_;
        for (; next_ < pieces_.size() && done_[next_] != 0; ++next_) {
            in_room_ = in_room_ && fits(pieces_[next_]);
            joiner_.add(pieces_[next_]);
            if (!in_room_) continue;
            piece_copies_[next_] = std::exchange(copies_, {});
            ++copying_;
            last = next_ + 1;
        }
    }
    // This worker copies its own piece; those done earlier are copied by pool workers meanwhile.
    for (std::size_t index = first; index < last; ++index) {
        if (index == k) continue;
        try {
            ThreadPool::global().detach([this, index] { copy_piece(index); });
        } catch (...) {
            copy_piece(index);
        }
    }
    if (k >= first && k < last) copy_piece(k);
}

TokenJson TokenJsonInRoom::finish() {
    std::unique_lock lock(mutex_);
    // A run of texts at the end is closed, and the array with it, where there is room for it.
    in_room_ = in_room_ && kJoinBytes <= room_.capacity - offset_;
    joiner_.finish();
    copied_.wait(lock, [&] { return copying_ == 0; });
    out_.compressed_size = joiner_.compressed_size();
    out_.compressed_tokens = joiner_.compressed_tokens();
    return std::move(out_);
}

}  // namespace brevora
