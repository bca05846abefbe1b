#include "core/utils/json/json_string_pieces.hpp"

#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "core/utils/json/json_escapes.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Whether the backslash at `at` begins an escape: an even number of backslashes stands before it.
bool begins_escape(std::string_view body, std::size_t at) noexcept {
    std::size_t slashes = 0;
    while (slashes < at && body[at - 1 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0;
}

// The body cut before escaped line feeds about kPieceBytes apart: no piece ends inside an escape
// or inside a character.
std::vector<std::string_view> pieces_of(std::string_view body) {
    std::vector<std::size_t> starts{0};
    for (std::size_t target = kPieceBytes; target < body.size(); target = starts.back() + kPieceBytes) {
        std::size_t at = body.find("\\n", target);
        while (at != std::string_view::npos && !begins_escape(body, at)) at = body.find("\\n", at + 1);
        if (at == std::string_view::npos) break;
        starts.push_back(at);
    }
    starts.push_back(body.size());
    std::vector<std::string_view> pieces;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) pieces.push_back(body.substr(starts[k], starts[k + 1] - starts[k]));
    return pieces;
}

// The length of the text of a piece, or nothing when the piece holds what only the reading in
// order reads (or rejects).
std::optional<std::size_t> text_length(std::string_view piece) noexcept {
    std::size_t escapes = 0;
    for (std::size_t at = skip_string_bytes(piece, 0); at < piece.size(); at = skip_string_bytes(piece, at + 2)) {
        if (piece[at] != '\\' || at + 1 == piece.size() || !json_short_escape(piece[at + 1])) return std::nullopt;
        ++escapes;
    }
    if (!is_valid_utf8(piece)) return std::nullopt;
    return piece.size() - escapes;
}

// Writes the text of a piece that text_length accepted to `at`.
void write_text(std::string_view piece, char* at) noexcept {
    for (std::size_t i = 0; i < piece.size();) {
        const std::size_t slash = piece.find('\\', i);
        const std::size_t plain = (slash == std::string_view::npos ? piece.size() : slash) - i;
        std::memcpy(at, piece.data() + i, plain);
        at += plain;
        if (slash == std::string_view::npos) return;
        *at++ = *json_short_escape(piece[slash + 1]);
        i = slash + 2;
    }
}

}  // namespace

bool unescape_json_string_in_pieces(std::string_view body, std::string& out, ThreadPool& pool) {
    const std::vector<std::string_view> pieces = pieces_of(body);
    if (pieces.size() < 2) return false;
    const std::vector<std::optional<std::size_t>> lengths =
        pool.map(pieces, [](std::string_view piece) { return text_length(piece); });
    std::vector<std::size_t> offsets;
    std::size_t total = 0;
    for (const std::optional<std::size_t>& length : lengths) {
        if (!length) return false;
        offsets.push_back(total);
        total += *length;
    }
    out.resize(total);
    std::vector<std::size_t> indices(pieces.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    pool.map(indices, [&](std::size_t k) {
        write_text(pieces[k], out.data() + offsets[k]);
        return true;
    });
    return true;
}

}  // namespace brevora
