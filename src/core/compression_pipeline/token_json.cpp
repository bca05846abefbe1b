/*
 * Writes token lists as pieces of JSON and joins the pieces into one array. One writer gathers
 * each run of texts apart until another token or the end closes it; the other writes runs straight
 * into the piece in hand and starts a new piece once one is full. The joiner then streams the
 * pieces, keeping a text run open across their borders. Raw byte counts travel beside the escaped
 * JSON, since a run's model tokens can be counted only from its whole raw size; border texts are
 * therefore left out of the middle's sums and counted by the joiner.
 */
#include "core/compression_pipeline/token_json.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "core/compression_pipeline/token_accounting.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/json/json_writer.hpp"

namespace brevora {

namespace {

// A text of the piece grows by doubling up to this size, and to the writer's room past it.
constexpr std::size_t kLargeText = std::size_t{256} << 10;

// Whether `text`, about to take `more` bytes, is given `room` when it grows large.
bool wants_room(const std::string& text, std::size_t more, std::size_t room) {
    const std::size_t needed = text.size() + more;
    // With room for 1 MiB, a full text of 200 KiB taking 100 KiB more needs 300 KiB and gets the
    // room. A room of 0 never passes the last test, so a default-made TokenJsonWriter leaves
    // growth to the string.
    return needed > text.capacity() && needed >= kLargeText && text.capacity() < room;
}

}  // namespace

void TokenJsonWriter::make_room(std::string& text, std::size_t more) {
    if (!wants_room(text, more, room_)) return;
    const std::size_t capacity = std::max(room_, text.size() + more);
    if (reused_ != nullptr) {
        std::string kept = std::exchange(reused_, nullptr)->take(capacity);
        // A text handed over with less capacity than asked is dropped and the plain reserve below
        // is used instead.
        if (kept.capacity() >= capacity) {
            kept.append(text);
            text.swap(kept);
            return;
        }
    }
    text.reserve(capacity);
}

void TokenJsonWriter::add(const Token& token) {
    if (token.kind == Token::Kind::Text) {
        make_room(run_, token.text.size());
        write_json_string_body(run_, token.text);
        run_bytes_ += token.text.size();
        return;
    }
    // The pending run comes before this token in the list, so it has to be written first.
    close_run();
    make_room(piece_.middle, token.text.size() + 1);
    if (!piece_.middle.empty()) piece_.middle += ',';
    write_token_json(piece_.middle, token);
    piece_.middle_bytes += accounted_bytes(token);
    piece_.middle_model_tokens += accounted_model_tokens(token);
    written_ = true;
}

void TokenJsonWriter::close_run() {
    // A run of empty texts ends here without setting `written_`, so a later text can still become
    // the piece's first token.
    if (run_bytes_ == 0) return;
    if (!written_) {
        piece_.starts_with_text = true;
        piece_.first_text = std::exchange(run_, std::string());
        piece_.first_text_bytes = run_bytes_;
    } else {
        // The 12 bytes are the separator (1), the opening (9) and the closing (2) around the run.
        make_room(piece_.middle, run_.size() + 12);
        if (!piece_.middle.empty()) piece_.middle += ',';
        piece_.middle += "{\"Text\":\"";
        piece_.middle += run_;
        piece_.middle += "\"}";
        piece_.middle_bytes += run_bytes_;
        piece_.middle_model_tokens += text_model_tokens(run_bytes_);
        run_.clear();
    }
    written_ = true;
    run_bytes_ = 0;
}

TokenJsonPiece TokenJsonWriter::finish() && {
    // Still set only if make_room never took from it, so a finished writer has called either take
    // or pass, not both.
    if (reused_ != nullptr) reused_->pass();
    if (run_bytes_ != 0) {
        if (!written_) {
            close_run();
            piece_.only_text = true;
        } else {
            // The last run stays out of the middle and its sums, because the next piece may begin
            // with text that belongs to the same token.
            piece_.ends_with_text = true;
            piece_.last_text = std::move(run_);
            piece_.last_text_bytes = run_bytes_;
        }
    }
    piece_.known_ascii =
        is_ascii_text(piece_.first_text) && is_ascii_text(piece_.middle) && is_ascii_text(piece_.last_text);
    return std::move(piece_);
}

namespace {

// A piece of a MergedTokenJsonWriter is closed once its JSON reaches this size.
constexpr std::size_t kMergedPieceBytes = std::size_t{1} << 20;
// The room a text of such a piece takes once it grows large: a piece and what its last token
// may write past its size.
constexpr std::size_t kMergedPieceRoom = kMergedPieceBytes + kMergedPieceBytes / 8;
// The JSON of a token besides its text, about: its kind's key, quotes and a separator.
constexpr std::size_t kTokenJsonOverhead = 16;
constexpr std::string_view kRunOpen = "{\"Text\":\"";
constexpr std::string_view kRunClose = "\"}";

}  // namespace

MergedTokenJsonWriter::MergedTokenJsonWriter(std::size_t first_room)
    : first_room_(std::min(first_room, kMergedPieceBytes)) {}

void MergedTokenJsonWriter::take_first_room(std::string& text) {
    if (first_room_ == 0) return;
    text.reserve(first_room_ + first_room_ / 8);
    first_room_ = 0;
}

TokenJsonPiece& MergedTokenJsonWriter::piece(bool full) {
    if (piece_open_ && full && pieces_.back().middle.size() >= kMergedPieceBytes) close_piece();
    if (!piece_open_) {
        // This may reallocate `pieces_`, so a reference to a piece must be fetched again after any
        // call that can open one.
        pieces_.emplace_back();
        piece_open_ = true;
    }
    return pieces_.back();
}

void MergedTokenJsonWriter::close_piece() {
    TokenJsonPiece& last = pieces_.back();
    // This writer leaves `last_text` unused: a run that ends inside a piece is closed in the
    // middle, and one that outgrows it moves on as the next piece's first text.
    last.only_text = last.starts_with_text && last.middle.empty();
    piece_open_ = false;
}

void MergedTokenJsonWriter::open_run() {
    TokenJsonPiece& in_hand = piece(true);
    run_bytes_ = 0;
    if (!in_hand.starts_with_text && in_hand.middle.empty()) {
        in_hand.starts_with_text = true;
        take_first_room(in_hand.first_text);
        run_ = Run::First;
        return;
    }
    // Taken before the separator is written, so that cutting the middle back to this offset
    // removes the comma along with the run.
    run_start_ = in_hand.middle.size();
    if (!in_hand.middle.empty()) in_hand.middle += ',';
    in_hand.middle += kRunOpen;
    run_ = Run::Middle;
}

void MergedTokenJsonWriter::close_run() {
    TokenJsonPiece& in_hand = pieces_.back();
    if (run_ == Run::First) {
        in_hand.first_text_bytes = run_bytes_;
    } else {
        in_hand.middle += kRunClose;
        in_hand.middle_bytes += run_bytes_;
        in_hand.middle_model_tokens += text_model_tokens(run_bytes_);
    }
    run_ = Run::None;
}

void MergedTokenJsonWriter::move_run_on() {
    TokenJsonPiece& in_hand = pieces_.back();
    std::string written;
    if (run_ == Run::First) {
        // A first text stays in this piece with its bytes, and the count restarts for the next
        // one. A run in the middle moves whole, so its count moves with it.
        in_hand.first_text_bytes = run_bytes_;
        run_bytes_ = 0;
    } else {
        // What the run has written leaves the middle for the next piece's first text.
        written.assign(in_hand.middle, run_start_ + (run_start_ > 0 ? 1 : 0) + kRunOpen.size());
        // With `run_start_` at 10, the text was copied from 10 + 1 + 9 = 20, and the cut at 10
        // leaves the middle ending in a complete token.
        in_hand.middle.resize(run_start_);
    }
    close_piece();
    TokenJsonPiece& next = piece(false);
    next.starts_with_text = true;
    // The run goes on: its piece is likely to fill.
    make_room(next.first_text, kMergedPieceRoom);
    next.first_text += written;
    run_ = Run::First;
}

void MergedTokenJsonWriter::add(Token& token) {
    if (token.kind == Token::Kind::Text) {
        if (run_ == Run::None) open_run();
        TokenJsonPiece& in_hand = pieces_.back();
        std::string& text = run_ == Run::First ? in_hand.first_text : in_hand.middle;
        make_room(text, token.text.size());
        // Escaping the texts one after the other escapes their concatenation.
        write_json_string_body(text, token.text);
        run_bytes_ += token.text.size();
        // Swapping with a temporary frees the memory, which clear() would keep. The size must be
        // read before this.
        std::string().swap(token.text);
        // Tested after the write, so a 3 MiB text lands whole in one piece. If the run ends right
        // here, the new piece begins with an empty first text, which adds nothing when joined.
        if (text.size() >= kMergedPieceBytes) move_run_on();
        return;
    }
    if (run_ != Run::None) close_run();
    TokenJsonPiece& in_hand = piece(true);
    take_first_room(in_hand.middle);
    make_room(in_hand.middle, token.text.size() + kTokenJsonOverhead);
    if (!in_hand.middle.empty()) in_hand.middle += ',';
    write_token_json(in_hand.middle, token);
    in_hand.middle_bytes += accounted_bytes(token);
    in_hand.middle_model_tokens += accounted_model_tokens(token);
    std::string().swap(token.text);
}

std::vector<TokenJsonPiece> MergedTokenJsonWriter::take_closed() {
    // The open piece is held back, since later tokens still change it. After the erase it is the
    // sole element, and the open run stays valid because it is kept as an offset, not a pointer.
    const std::size_t closed = piece_open_ ? pieces_.size() - 1 : pieces_.size();
    const auto end = pieces_.begin() + static_cast<std::ptrdiff_t>(closed);
    std::vector<TokenJsonPiece> taken(std::make_move_iterator(pieces_.begin()), std::make_move_iterator(end));
    pieces_.erase(pieces_.begin(), end);
    return taken;
}

void MergedTokenJsonWriter::give_back(std::string&& text) {
    // Two are enough: a piece grows its middle or its first text large, and one run's text may
    // move on to the next piece.
    constexpr std::size_t kSpares = 2;
    if (text.capacity() < kMergedPieceRoom || spare_.size() == kSpares) return;
    // Clearing keeps the capacity, and make_room relies on spares being empty when it appends to
    // them.
    text.clear();
    spare_.push_back(std::move(text));
}

void MergedTokenJsonWriter::make_room(std::string& text, std::size_t more) {
    if (!wants_room(text, more, kMergedPieceRoom)) return;
    if (!spare_.empty() && spare_.back().capacity() >= text.size() + more) {
        spare_.back().append(text);
        text.swap(spare_.back());
        spare_.pop_back();
        return;
    }
    text.reserve(std::max(kMergedPieceRoom, text.size() + more));
}

std::vector<TokenJsonPiece> MergedTokenJsonWriter::finish() && {
    if (run_ != Run::None) close_run();
    if (piece_open_) close_piece();
    return std::move(pieces_);
}

std::vector<TokenJsonPiece> merged_token_json(std::vector<Token> tokens) {
    std::size_t expected = 0;
    for (const Token& token : tokens) expected += token.text.size() + kTokenJsonOverhead;
    MergedTokenJsonWriter writer(expected);
    for (Token& token : tokens) writer.add(token);
    return std::move(writer).finish();
}

// Emits during construction, so whatever `emit` writes to must be ready before the joiner is
// built.
TokenJsonJoiner::TokenJsonJoiner(Emit emit) : emit_(std::move(emit)) { emit_("["); }

void TokenJsonJoiner::add(const TokenJsonPiece& piece) {
    // A chunk without tokens stands between nothing: texts on either side merge.
    if (!piece.starts_with_text && piece.middle.empty() && !piece.ends_with_text) return;
    // The run is left open here, so one text token can span many pieces.
    if (piece.only_text) {
        hold_text(piece.first_text, piece.first_text_bytes);
        return;
    }
    if (piece.starts_with_text) hold_text(piece.first_text, piece.first_text_bytes);
    // Something other than text follows, so the run ends here even when it came from an earlier
    // piece and this one has no first text.
    close_text();
    if (!piece.middle.empty()) {
        separate();
        emit_(piece.middle);
        compressed_size_ += piece.middle_bytes;
        compressed_tokens_ += piece.middle_model_tokens;
    }
    if (piece.ends_with_text) hold_text(piece.last_text, piece.last_text_bytes);
}

void TokenJsonJoiner::finish() {
    close_text();
    emit_("]");
}

void TokenJsonJoiner::separate() {
    if (!first_) emit_(",");
    first_ = false;
}

void TokenJsonJoiner::hold_text(std::string_view body, std::uint64_t bytes) {
    if (!holding_) {
        separate();
        emit_(kRunOpen);
        holding_ = true;
    }
    emit_(body);
    held_bytes_ += bytes;
}

void TokenJsonJoiner::close_text() {
    if (!holding_) return;
    emit_(kRunClose);
    compressed_size_ += held_bytes_;
    // Divided once for the whole run: 3 bytes from one piece and 5 from the next count 8 / 4 = 2,
    // where separate divisions would give 0 + 1.
    compressed_tokens_ += text_model_tokens(held_bytes_);
    holding_ = false;
    held_bytes_ = 0;
}

TokenJson join_token_json_pieces(std::span<const TokenJsonPiece> pieces) {
    // The brackets, and for a piece at most a text run's opening, texts and closing beside its
    // middle and their separators: one list, grown once at most.
    constexpr std::size_t kFragmentsPerPiece = 8;
    TokenJson out;
    out.fragments.reserve(2 + kFragmentsPerPiece * pieces.size());
    TokenJsonJoiner joiner([&](std::string_view fragment) { out.fragments.push_back(fragment); });
    for (const TokenJsonPiece& piece : pieces) joiner.add(piece);
    // Must come before the sums are read: a run still open is added to them only when it closes.
    joiner.finish();
    out.compressed_size = joiner.compressed_size();
    out.compressed_tokens = joiner.compressed_tokens();
    return out;
}

}  // namespace brevora
