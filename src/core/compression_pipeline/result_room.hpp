#pragma once
// Memory the caller has made for an output record's JSON, and the writer that puts the parallel
// body's token array there as its chunks finish, in input order, while later chunks still run.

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
};

// Writes the record's opening and the token array of `pieces` pieces into a room, each piece once
// it and every piece before it are done, and releases it there. From the first piece that is not
// known to be ASCII, or that might not fit, on, the pieces are kept and joined as views instead.
class TokenJsonInRoom {
public:
    TokenJsonInRoom(ResultRoom room, std::string_view opening, std::size_t pieces);
    TokenJsonInRoom(const TokenJsonInRoom&) = delete;
    TokenJsonInRoom& operator=(const TokenJsonInRoom&) = delete;

    // Piece `k` is done; safe to call from several threads. The thread that finds the next piece
    // in order done writes it, and those after it that are done too.
    void piece_done(std::size_t k, TokenJsonPiece piece);

    // Once every piece is done: the text written into the room (the record's beginning), and
    // the views of the rest of the token array, which the kept pieces hold (`pieces()`).
    std::string_view written() const noexcept { return {room_.data, written_}; }
    TokenJson finish();
    std::vector<TokenJsonPiece>& pieces() noexcept { return pieces_; }

private:
    // The pieces from next_ on that are done, in order.
    void write_done_pieces(std::unique_lock<std::mutex>& lock);
    void emit(std::string_view fragment);
    // Whether `piece` may still be written into the room.
    bool fits(const TokenJsonPiece& piece) const noexcept;

    ResultRoom room_;
    std::size_t written_ = 0;
    bool in_room_ = false;
    TokenJson rest_;
    TokenJsonJoiner joiner_;
    std::vector<TokenJsonPiece> pieces_;
    std::vector<char> done_;
    std::size_t next_ = 0;
    bool writing_ = false;
    std::mutex mutex_;
};

}  // namespace brevora
