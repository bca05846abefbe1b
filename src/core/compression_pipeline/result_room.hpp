#pragma once
// Memory the caller has made for an output record's JSON, and the writer that puts the parallel
// body's token array there as its chunks finish, while later chunks still run.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/token_json.hpp"

namespace brevora {

// Room for `capacity` bytes at `data`, where the record's JSON will end up (none when `data` is
// null). The record's text begins at `data` when it fits and is ASCII alone.
struct ResultRoom {
    char* data = nullptr;
    std::size_t capacity = 0;

    // Whether `text` lies in the room.
    bool holds(std::string_view text) const noexcept {
        return data != nullptr && text.data() >= data && text.data() + text.size() <= data + capacity;
    }
};

// Writes the record's opening and the token array of `pieces` pieces into a room, each piece at
// its place in the record once every piece before it is done: the piece's own worker copies it
// when it finds them done, else a pool worker does. A piece is released once copied. From the
// first piece that is not known to be ASCII, or that might not fit, on, the pieces are kept and
// joined as views instead.
class TokenJsonInRoom {
public:
    TokenJsonInRoom(ResultRoom room, std::string_view opening, std::size_t pieces);
    TokenJsonInRoom(const TokenJsonInRoom&) = delete;
    TokenJsonInRoom& operator=(const TokenJsonInRoom&) = delete;
    // Waits for the copies under way.
    ~TokenJsonInRoom();

    // Piece `k` is done; safe to call from several threads.
    void piece_done(std::size_t k, TokenJsonPiece piece);

    // Once every piece is done, after the copies under way: the token array's fragments in order,
    // views of the room where they were copied there (after the opening, which the room holds
    // from its start), else views of the kept pieces (`pieces()`).
    TokenJson finish();
    std::vector<TokenJsonPiece>& pieces() noexcept { return pieces_; }

private:
    // A fragment and where it goes in the room.
    struct Copy {
        char* to;
        std::string_view from;
    };
    // Places `fragment` after the ones before it; under the lock.
    void emit(std::string_view fragment);
    // Whether `piece` may still go into the room.
    bool fits(const TokenJsonPiece& piece) const noexcept;
    // Copies piece `k` into the room and releases it.
    void copy_piece(std::size_t k);

    ResultRoom room_;
    std::size_t offset_ = 0;  // where the next fragment goes
    bool in_room_ = false;
    TokenJson out_;
    std::vector<Copy> copies_;                    // of the piece being joined
    std::vector<std::vector<Copy>> piece_copies_;  // of each piece placed in the room
    TokenJsonJoiner joiner_;
    std::vector<TokenJsonPiece> pieces_;
    std::vector<char> done_;
    std::size_t next_ = 0;     // the first piece not joined yet
    std::size_t copying_ = 0;  // pieces whose copy has not ended
    std::mutex mutex_;
    std::condition_variable copied_;
};

}  // namespace brevora
