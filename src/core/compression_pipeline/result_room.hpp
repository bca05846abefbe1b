#pragma once
// Memory the caller has made for an output record's JSON, and the writer that puts the parallel
// body's token array there as its chunks finish, while later chunks still run.

#include <condition_variable>
#include <cstddef>
#include <string>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/reused_texts.hpp"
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

// Writes the record's opening at the start of `room` when it fits there with some of the array
// after it, asking for huge pages over the room: then true, with `offset` where the array goes.
bool open_record_in_room(ResultRoom room, std::string_view opening, std::size_t& offset);

// Writes the record's opening and the token array of `pieces` pieces into a room, each piece at
// its place in the record once every piece before it is done, in parts copied side by side: the
// piece's own worker copies the first when it finds them done, pool workers the others. A piece
// is released once copied, its large strings kept for the pieces still to be written (reused()).
// From the first piece that is not known to be ASCII, or that might not fit, on, the pieces are
// kept and joined as views instead.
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
    // Where each piece's writer asks for the room of its JSON.
    ReusedTexts& reused() noexcept { return reused_; }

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
    // Copies part `part` of piece `k` into the room; the piece's last part to end releases it.
    void copy_part(std::size_t k, std::size_t part);
    // Releases piece `k`, whose copies have ended.
    void release_piece(std::size_t k);
    // Under the lock: `piece`, done, waits for the pieces before it (`count` 1), or no longer
    // (-1).
    void count_waiting(const TokenJsonPiece& piece, int count) noexcept;
    // Under the lock: the part of the room beyond what is mapped that the pieces done but not
    // placed yet are sure to fill, now counted as mapped; empty when there is none.
    std::string_view unmapped_filled();
    // Maps `part` of the room on pool workers, a huge page's span a task, while their copies wait
    // for an earlier piece: workers left without a chunk clear those pages, not the copies.
    void map_ahead(std::string_view part);
    // One copy or mapping under way has ended.
    void ended();

    ResultRoom room_;
    std::size_t offset_ = 0;  // where the next fragment goes
    bool in_room_ = false;
    TokenJson out_;
    std::vector<Copy> copies_;                    // of the piece being joined
    std::vector<std::vector<Copy>> piece_copies_;  // of each piece placed in the room
    std::vector<std::size_t> parts_left_;          // of each piece, copies not ended
    TokenJsonJoiner joiner_;
    std::vector<TokenJsonPiece> pieces_;
    std::vector<char> done_;
    std::size_t next_ = 0;     // the first piece not joined yet
    std::size_t waiting_ = 0;  // bytes of the pieces done and not joined yet
    std::ptrdiff_t waiting_foreign_ = 0;  // those of them not known to be ASCII
    std::size_t mapped_ = 0;   // the room is mapped up to here, or will be by the tasks under way
    std::size_t copying_ = 0;  // copies and mappings that have not ended
    std::mutex mutex_;
    std::condition_variable copied_;
    ReusedTexts reused_;
};

}  // namespace brevora
