#pragma once
// The token array of a body that writes its JSON on one thread, its pieces handed on in order:
// each goes into the caller's room for the output as it comes, so that the JSON is not held twice.

#include <string_view>
#include <vector>

#include "core/compression_pipeline/result_room.hpp"
#include "core/compression_pipeline/token_json.hpp"

namespace brevora {

// Writes the record's opening, then the joined pieces, into a room. From the first piece that is
// not ASCII, or that might not fit, on, the pieces are kept and joined as views at the end.
class TokenJsonInOrder {
public:
    TokenJsonInOrder(ResultRoom room, std::string_view opening);

    // The next piece: copied into the room, its texts then left to the caller to reuse (true),
    // or taken and kept (false).
    bool add(TokenJsonPiece& piece);
    // After the last piece: the token array's fragments in order, views of the room where they
    // were copied there (after the opening, which the room holds from its start), else views of
    // the kept pieces (`pieces()`, which must then stay as they are).
    TokenJson finish();
    std::vector<TokenJsonPiece>& pieces() noexcept { return kept_; }

private:
    // Places `fragment` after the ones before it: in the room, or as a view.
    void emit(std::string_view fragment);

    ResultRoom room_;
    std::size_t offset_ = 0;  // where the next fragment goes in the room
    bool in_room_ = false;
    TokenJson out_;
    TokenJsonJoiner joiner_;
    std::vector<TokenJsonPiece> kept_;
};

}  // namespace brevora
