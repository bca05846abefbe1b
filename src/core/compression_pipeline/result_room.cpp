#include "core/compression_pipeline/result_room.hpp"

#include <algorithm>
#include <cstdint>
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
// Longer ones are copied in parts of at most this size, side by side where workers are free.
constexpr std::size_t kCopyPartBytes = kHugePageBytes;

// The bytes of a piece's texts.
std::size_t piece_bytes(const TokenJsonPiece& piece) noexcept {
    return piece.first_text.size() + piece.middle.size() + piece.last_text.size();
}

}  // namespace

bool open_record_in_room(ResultRoom room, std::string_view opening, std::size_t& offset) {
    if (room.data == nullptr || opening.size() + kJoinBytes > room.capacity) return false;
    ask_huge_pages(room.data, room.capacity);
    std::memcpy(room.data, opening.data(), opening.size());
    offset = opening.size();
    return true;
}

TokenJsonInRoom::TokenJsonInRoom(ResultRoom room, std::string_view opening, std::size_t pieces)
    : room_(room),
      piece_copies_(pieces),
      parts_left_(pieces, 0),
      joiner_([this](std::string_view fragment) { emit(fragment); }),
      pieces_(pieces),
      done_(pieces, 0),
      reused_(pieces) {
    // The joiner has handed on the array's opening: in the room, it goes after the record's.
    if (!open_record_in_room(room_, opening, offset_)) return;
    const std::string_view bracket = out_.fragments.front();
    out_.fragments.clear();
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
        for (std::size_t at = 0; at < fragment.size(); at += kCopyPartBytes) {
            copies_.push_back(Copy{to + at, fragment.substr(at, kCopyPartBytes)});
        }
    }
    out_.fragments.emplace_back(to, fragment.size());
    offset_ += fragment.size();
}

bool TokenJsonInRoom::fits(const TokenJsonPiece& piece) const noexcept {
    return piece.known_ascii && piece_bytes(piece) + kJoinBytes <= room_.capacity - offset_;
}

void TokenJsonInRoom::ended() {
    const std::lock_guard lock(mutex_);
    if (--copying_ == 0) copied_.notify_all();
}

void TokenJsonInRoom::count_waiting(const TokenJsonPiece& piece, int count) noexcept {
    const std::size_t bytes = piece_bytes(piece);
    waiting_ = count > 0 ? waiting_ + bytes : waiting_ - bytes;
    if (!piece.known_ascii) waiting_foreign_ += count;
}

std::string_view TokenJsonInRoom::unmapped_filled() {
    // A piece that may not be ASCII ends the room's use where it stands.
    if (!in_room_ || waiting_foreign_ != 0) return {};
    const std::size_t from = std::max(mapped_, offset_);
    const std::size_t to = std::min(offset_ + waiting_, room_.capacity);
    if (to <= from) return {};
    mapped_ = to;
    return {room_.data + from, to - from};
}

void TokenJsonInRoom::map_ahead(std::string_view part) {
    const auto end = reinterpret_cast<std::uintptr_t>(part.data() + part.size());
    for (auto at = reinterpret_cast<std::uintptr_t>(part.data()); at < end;) {
        const std::uintptr_t next = std::min(end, (at / kHugePageBytes + 1) * kHugePageBytes);
        char* const data = reinterpret_cast<char*>(at);
        const std::size_t bytes = next - at;
        {
            const std::lock_guard lock(mutex_);
            ++copying_;
        }
        try {
            ThreadPool::global().detach([this, data, bytes] {
                map_pages(data, bytes);
                ended();
            });
        } catch (...) {
            ended();  // the copy maps them
        }
        at = next;
    }
}

void TokenJsonInRoom::copy_part(std::size_t k, std::size_t part) {
    const Copy& copy = piece_copies_[k][part];
    std::memcpy(copy.to, copy.from.data(), copy.from.size());
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        last = --parts_left_[k] == 0;
    }
    if (last) release_piece(k);
}

void TokenJsonInRoom::release_piece(std::size_t k) {
    piece_copies_[k] = {};
    TokenJsonPiece& copied = pieces_[k];
    reused_.give(std::move(copied.first_text));
    reused_.give(std::move(copied.middle));
    reused_.give(std::move(copied.last_text));
    copied = TokenJsonPiece();
    ended();
}

void TokenJsonInRoom::piece_done(std::size_t k, TokenJsonPiece piece) {
    // The pieces that this one's end lets take their place in the room.
    std::size_t first = 0;
    std::size_t last = 0;
    std::string_view ahead;
    {
        const std::lock_guard lock(mutex_);
        pieces_[k] = std::move(piece);
        done_[k] = 1;
        count_waiting(pieces_[k], 1);
        first = last = next_;
        for (; next_ < pieces_.size() && done_[next_] != 0; ++next_) {
            count_waiting(pieces_[next_], -1);
            in_room_ = in_room_ && fits(pieces_[next_]);
            joiner_.add(pieces_[next_]);
            if (!in_room_) continue;
            piece_copies_[next_] = std::exchange(copies_, {});
            parts_left_[next_] = piece_copies_[next_].size();
            ++copying_;
            last = next_ + 1;
        }
        ahead = unmapped_filled();
    }
    map_ahead(ahead);
    // This worker copies the first part of its own piece; the other parts, and those of the
    // pieces done earlier, are copied by pool workers meanwhile, this one among them.
    const bool own = k >= first && k < last && !piece_copies_[k].empty();
    for (std::size_t index = first; index < last; ++index) {
        // Read before any part is under way: the last part to end releases the piece.
        const std::size_t parts = piece_copies_[index].size();
        if (parts == 0) release_piece(index);
        for (std::size_t part = index == k && own ? 1 : 0; part < parts; ++part) {
            try {
                ThreadPool::global().detach([this, index, part] { copy_part(index, part); });
            } catch (...) {
                copy_part(index, part);
            }
        }
    }
    if (own) copy_part(k, 0);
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
