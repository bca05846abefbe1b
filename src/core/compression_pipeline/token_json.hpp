#pragma once
// The token list of an output record written as JSON piece by piece (each chunk of the parallel
// body on its worker, the other bodies' lists as they come), the pieces joined in order, the text
// tokens at their borders merged as the finishing steps merge adjacent text tokens.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/reused_texts.hpp"
#include "core/output_record/compression_output.hpp"

namespace brevora {

// One chunk's tokens, their adjacent texts joined.
struct TokenJsonPiece {
    // The escaped bodies of the first and the last token where they are Text (a chunk of a
    // single Text token has it in `first_text` alone), and the JSON of the tokens between
    // them, joined by ','.
    std::string first_text;
    std::string middle;
    std::string last_text;
    bool starts_with_text = false;
    bool ends_with_text = false;
    bool only_text = false;
    // The raw sizes of the border texts, and what the tokens between them count.
    std::uint64_t first_text_bytes = 0;
    std::uint64_t last_text_bytes = 0;
    std::uint64_t middle_bytes = 0;
    std::uint64_t middle_model_tokens = 0;
    // Whether its three texts are known to hold ASCII bytes alone: found by the worker that
    // finishes the piece, so that the whole output need not be read again for it.
    bool known_ascii = false;
};

// Writes a chunk's tokens into a piece as they come, joining adjacent texts as
// coalesce_text_tokens does (a run of empty texts disappears), so that the tokens need not
// be kept until the chunk ends.
class TokenJsonWriter {
public:
    TokenJsonWriter() = default;
    // With room for about `expected_bytes` of JSON, made at once for a text of the piece that
    // grows large: a large piece grown by doubling would map, fill and copy about twice its size.
    // The first such room is asked of `reused`, when given, which the writer asks once.
    explicit TokenJsonWriter(std::size_t expected_bytes, ReusedTexts* reused = nullptr)
        : room_(expected_bytes), reused_(reused) {}

    void add(const Token& token);
    TokenJsonPiece finish() &&;

private:
    // The pending run of texts becomes a token: the piece's first one, or one between.
    void close_run();
    // Gives `text`, about to take `more` bytes, the writer's room when it grows large.
    void make_room(std::string& text, std::size_t more);

    TokenJsonPiece piece_;
    // The texts of the pending run, joined and already escaped as a JSON string's body (escaping
    // texts one after the other escapes their concatenation), and their raw size.
    std::string run_;
    std::uint64_t run_bytes_ = 0;
    bool written_ = false;  // a token of the piece has been written
    std::size_t room_ = 0;
    ReusedTexts* reused_ = nullptr;  // until it is asked
};

// A body's token list written as it comes, in pieces of about a MiB of JSON each, every run of
// adjacent Text tokens written as one token as merge_adjacent_text_tokens merges them (an empty
// text with no text beside it stays). A run longer than a piece goes on in the next pieces, whose
// border texts the join merges again. Each token's text is released once written, so that the
// list and its JSON are not both held whole.
class MergedTokenJsonWriter {
public:
    // `first_room`: about the JSON to come when known, the room of the first text written (up
    // to a piece's size), so that a small output is written without growing.
    explicit MergedTokenJsonWriter(std::size_t first_room = 0);

    void add(Token& token);
    // The pieces written whole so far, taken out: no later token changes them.
    std::vector<TokenJsonPiece> take_closed();
    // A text of a piece taken out and no longer needed, whose memory serves the pieces to come.
    void give_back(std::string&& text);
    std::vector<TokenJsonPiece> finish() &&;

private:
    // Gives `text`, about to take `more` bytes, a piece's room when it grows large: a text given
    // back when there is one.
    void make_room(std::string& text, std::size_t more);
    // Where the open run of texts is written: the piece's first text, or its middle.
    enum class Run { None, First, Middle };

    // The piece written to: a new one when there is none, or when `full` is asked and its
    // middle has reached a piece's size.
    TokenJsonPiece& piece(bool full);
    void close_piece();
    void open_run();
    void close_run();
    // The open run's text has filled its piece: it goes on at the start of a new one.
    void move_run_on();
    // `text` is about to be written first: it takes the first room.
    void take_first_room(std::string& text);

    std::vector<TokenJsonPiece> pieces_;
    bool piece_open_ = false;
    Run run_ = Run::None;
    std::size_t run_start_ = 0;    // where the open run's token begins in the middle
    std::uint64_t run_bytes_ = 0;  // the open run's raw bytes in the piece in hand
    std::size_t first_room_;
    std::vector<std::string> spare_;  // texts given back, empty, with a piece's room
};

// A whole token list written by a MergedTokenJsonWriter.
std::vector<TokenJsonPiece> merged_token_json(std::vector<Token> tokens);

// The joined pieces: the fragments of the JSON array in order (views of the pieces, which
// must outlive them), and the output sizes the metadata counts.
struct TokenJson {
    std::vector<std::string_view> fragments;
    std::uint64_t compressed_size = 0;
    std::uint64_t compressed_tokens = 0;
};

TokenJson join_token_json_pieces(std::span<const TokenJsonPiece> pieces);

// Joins pieces added in order into the JSON array, merging the text tokens that meet at their
// borders, and hands each fragment on as soon as it is known (views of the piece added, or of
// constants): once `add` returns, the piece is no longer read.
class TokenJsonJoiner {
public:
    using Emit = std::function<void(std::string_view)>;
    explicit TokenJsonJoiner(Emit emit);

    void add(const TokenJsonPiece& piece);
    // Ends the array.
    void finish();

    std::uint64_t compressed_size() const noexcept { return compressed_size_; }
    std::uint64_t compressed_tokens() const noexcept { return compressed_tokens_; }

private:
    void separate();
    // A text of a run that goes on across pieces: the run's opening is handed on with its first.
    void hold_text(std::string_view body, std::uint64_t bytes);
    // Ends the open run of texts, counted as one Text token.
    void close_text();

    Emit emit_;
    bool first_ = true;
    bool holding_ = false;
    std::uint64_t held_bytes_ = 0;
    std::uint64_t compressed_size_ = 0;
    std::uint64_t compressed_tokens_ = 0;
};

}  // namespace brevora
