#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/compression_pipeline/result_room.hpp"
#include "core/compression_pipeline/token_accounting.hpp"
#include "core/compression_pipeline/token_json.hpp"
#include "core/compression_pipeline/token_json_in_order.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {
namespace {

Token text(std::string t) { return Token::make_text(std::move(t)); }
Token ref(std::string t) { return Token::make_dict_ref(std::move(t)); }
Token marker(std::string v) { return Token::make_marker(MarkerKind::LogLine, std::move(v)); }

std::vector<Token> mixed_list() { return {text("a"), text("b"), ref("$P1"), text(""), marker("m"), text("c")}; }

// The token lists of a body's chunks, in order.
using Chunks = std::vector<std::vector<Token>>;

// Chunks whose texts meet at their borders in every way: alone, beside references and markers,
// empty, and chunks without tokens between them.
std::vector<Chunks> chunk_cases() {
    return {
        {},
        {{}},
        {{text("only")}},
        {{text("a")}, {text("b")}, {text("c\n\"quoted\"")}},
        {{text("ab"), ref("$M1")}, {text("cd"), marker("m"), text("ef")}, {text("gh")}, {}, {text("ij")}},
        {mixed_list(), mixed_list(), {ref("$P2")}, {text("\t")}},
        {{text(""), ref("$M1"), text("")}, {text(""), text("")}, {text("x")}},
        {{marker("first")}, {text("tail text of odd length")}},
    };
}

// Each chunk's tokens written by a TokenJsonWriter of its own.
std::vector<TokenJsonPiece> pieces_of(const Chunks& chunks) {
    std::vector<TokenJsonPiece> pieces;
    for (const std::vector<Token>& chunk : chunks) {
        TokenJsonWriter writer;
        for (const Token& token : chunk) writer.add(token);
        pieces.push_back(std::move(writer).finish());
    }
    return pieces;
}

TEST(TokenMergingTest, CoalesceDropsEmptyRunsAndKeepsOtherTokens) {
    EXPECT_EQ(coalesce_text_tokens(mixed_list()),
              (std::vector<Token>{text("ab"), ref("$P1"), marker("m"), text("c")}));
    EXPECT_EQ(coalesce_text_tokens({text("")}), std::vector<Token>{});
    EXPECT_EQ(coalesce_text_tokens({}), std::vector<Token>{});
    EXPECT_EQ(coalesce_text_tokens({ref("$M1"), ref("$M2")}), (std::vector<Token>{ref("$M1"), ref("$M2")}));
}

// The token JSON of chunks written apart and joined is the JSON of their tokens coalesced per
// chunk and merged, with the sizes the metadata counts for those tokens.
TEST(TokenMergingTest, ChunkJsonJoinedIsTheJsonOfTheMergedTokens) {
    for (const Chunks& chunks : chunk_cases()) {
        const std::vector<TokenJsonPiece> pieces = pieces_of(chunks);
        std::vector<Token> all;
        for (const std::vector<Token>& chunk : chunks) {
            for (Token& token : coalesce_text_tokens(chunk)) all.push_back(std::move(token));
        }
        const std::vector<Token> merged = merge_adjacent_text_tokens(all);
        std::string expected;
        write_tokens_json(expected, merged);
        const TokenJson joined = join_token_json_pieces(pieces);
        std::string got;
        for (const std::string_view fragment : joined.fragments) got += fragment;
        EXPECT_EQ(got, expected);
        CompressionMetadata counted;
        account_tokens(counted, merged, 100);
        EXPECT_EQ(joined.compressed_size, counted.compressed_size) << expected;
        EXPECT_EQ(joined.compressed_tokens, counted.compressed_tokens) << expected;
    }
}

// The cases of pieces written into a room: chunk_cases, and large texts, texts beyond ASCII
// before and after others and texts copied in several parts, one of them between two pieces' texts.
std::vector<Chunks> room_cases() {
    const std::string large(300000, 'q');
    std::vector<Chunks> cases = chunk_cases();
    cases.push_back({{text(large), ref("$M1")}, {text(large)}, {marker(large), text("y")}, {text(large)}});
    cases.push_back({{text("plain")}, {text("caf\u00e9"), ref("$P1")}, {text(large)}, {text("z")}});
    cases.push_back({{text("\u00e9t\u00e9")}, {text("after")}});
    const std::string huge(5000000, 'h');
    cases.push_back({{text(huge), ref("$M1"), text(huge)}, {text(huge)}, {marker("m"), text("end")}});
    return cases;
}

// Calls `write(pieces, room)` for the pieces of every room case with rooms of every capacity (a
// null room for none), and checks what it gives (expect_joined_in_room).
template <class Write>
void for_each_room(Write write) {
    const std::vector<Chunks> cases = room_cases();
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::vector<TokenJsonPiece> pieces = pieces_of(cases[c]);
        for (const std::size_t capacity : {0, 20, 500, 700000, 4000000, 40000000}) {
            SCOPED_TRACE(testing::Message() << "case " << c << ", room " << capacity);
            std::string room(capacity, '\0');
            write(pieces, ResultRoom{capacity == 0 ? nullptr : room.data(), capacity}, c);
        }
    }
}

// `rest`, what a writer into `room` gave for `pieces`, is their joined array, as much of it
// copied into the room, at its place after the record's opening, as fits and is ASCII before the
// first piece that is not, the rest as views of the pieces `kept`; a piece copied is released.
void expect_joined_in_room(const TokenJson& rest, const std::vector<TokenJsonPiece>& pieces, ResultRoom room,
                           const std::vector<TokenJsonPiece>& kept) {
    const TokenJson joined = join_token_json_pieces(pieces);
    std::string expected(kRecordOpening);
    for (const std::string_view fragment : joined.fragments) expected += fragment;
    const bool ascii = std::all_of(pieces.begin(), pieces.end(), [](const TokenJsonPiece& p) { return p.known_ascii; });
    std::string got(kRecordOpening);
    std::size_t in_room_bytes = 0;
    for (const std::string_view fragment : rest.fragments) {
        // A fragment in the room stands at its place in the record, and is ASCII.
        if (room.holds(fragment)) {
            EXPECT_EQ(fragment.data(), room.data + got.size());
            EXPECT_TRUE(is_ascii_text(fragment));
            in_room_bytes += fragment.size();
        }
        got += fragment;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rest.compressed_size, joined.compressed_size);
    EXPECT_EQ(rest.compressed_tokens, joined.compressed_tokens);
    if (in_room_bytes > 0) {
        EXPECT_EQ(std::string_view(room.data, kRecordOpening.size()), kRecordOpening);
    }
    // Where the whole array fits and is ASCII, it is all in the room and no piece is kept.
    if (ascii && expected.size() + 64 * (pieces.size() + 1) <= room.capacity) {
        EXPECT_EQ(in_room_bytes + kRecordOpening.size(), expected.size());
        for (const TokenJsonPiece& piece : kept) {
            EXPECT_TRUE(piece.first_text.empty() && piece.middle.empty() && piece.last_text.empty());
        }
    }
}

// Pieces handed to a room in any order, from several threads.
TEST(TokenMergingTest, PiecesWrittenInARoomAreTheJoinedArray) {
    for_each_room([](const std::vector<TokenJsonPiece>& pieces, ResultRoom room, std::size_t c) {
        TokenJsonInRoom in_room(room, kRecordOpening, pieces.size());
        std::vector<std::size_t> order(pieces.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(c * 31 + room.capacity)));
        std::vector<TokenJsonPiece> copies = pieces;
        ThreadPool::global().map(order, [&](std::size_t k) {
            in_room.piece_done(k, std::move(copies[k]));
            return 0;
        });
        const TokenJson rest = in_room.finish();
        expect_joined_in_room(rest, pieces, room, in_room.pieces());
    });
}

// Pieces handed to a room in order, on one thread, their ASCII-ness not known beforehand; a
// piece copied leaves its texts to the caller.
TEST(TokenMergingTest, PiecesWrittenInARoomInOrderAreTheJoinedArray) {
    for_each_room([](const std::vector<TokenJsonPiece>& pieces, ResultRoom room, std::size_t) {
        TokenJsonInOrder in_order(room, kRecordOpening);
        for (TokenJsonPiece piece : pieces) {
            piece.known_ascii = false;
            if (in_order.add(piece)) piece = TokenJsonPiece();
        }
        const TokenJson rest = in_order.finish();
        expect_joined_in_room(rest, pieces, room, in_order.pieces());
    });
}

// A whole token list written in pieces is the JSON of the list merged, an empty text with no
// text beside it kept, with the sizes the metadata counts; pieces of a MiB or more follow one
// another.
TEST(TokenMergingTest, MergedListJsonIsTheJsonOfTheMergedTokens) {
    const std::string large(700000, '"');  // twice its size escaped: pieces split around it
    // Texts that fill pieces in small steps, runs open where a piece fills, and runs of empty
    // texts standing first in a piece and between tokens.
    std::vector<Token> small_runs;
    std::vector<Token> empty_runs;
    std::vector<Token> empty_first;
    for (int i = 0; i < 60000; ++i) {
        small_runs.push_back(ref("$M" + std::to_string(i)));
        small_runs.push_back(text(std::string(i % 40, i % 3 == 0 ? '"' : 'x')));
        small_runs.push_back(text(i % 7 == 0 ? "\n" : ""));
        empty_runs.push_back(ref("$P" + std::to_string(i)));
        empty_runs.push_back(text(""));
        empty_first.push_back(text(""));
        empty_first.push_back(marker(std::to_string(i)));
    }
    const std::vector<std::vector<Token>> cases = {
        small_runs,
        empty_runs,
        empty_first,
        {},
        {text("")},
        {ref("$M1"), text(""), marker("m")},
        mixed_list(),
        {text("a"), text(""), text("b\n"), ref("$P1"), text("c"), text("\t\u0001")},
        {text(large), ref("$M1"), text(large), text(large), marker("m"), text(large), ref("$M2"), text("end")},
    };
    for (const std::vector<Token>& tokens : cases) {
        const std::vector<Token> merged = merge_adjacent_text_tokens(tokens);
        std::string expected;
        write_tokens_json(expected, merged);
        const std::vector<TokenJsonPiece> pieces = merged_token_json(tokens);
        const TokenJson joined = join_token_json_pieces(pieces);
        std::string got;
        for (const std::string_view fragment : joined.fragments) got += fragment;
        EXPECT_TRUE(got == expected) << expected.substr(0, 80);
        CompressionMetadata counted;
        account_tokens(counted, merged, 100);
        EXPECT_EQ(joined.compressed_size, counted.compressed_size);
        EXPECT_EQ(joined.compressed_tokens, counted.compressed_tokens);
        if (expected.size() > (std::size_t{3} << 20)) EXPECT_GT(pieces.size(), 1u);
        if (tokens.size() > 100000) EXPECT_GT(pieces.size(), 1u);
        // The pieces taken out as they close, every few tokens, their texts given back for the
        // pieces to come, then the rest, join alike.
        std::vector<Token> copies = tokens;
        MergedTokenJsonWriter writer;
        std::string taken_json;
        TokenJsonJoiner joiner([&](std::string_view fragment) { taken_json += fragment; });
        for (std::size_t i = 0; i < copies.size(); ++i) {
            writer.add(copies[i]);
            if (i % 97 != 0) continue;
            for (TokenJsonPiece& piece : writer.take_closed()) {
                joiner.add(piece);
                writer.give_back(std::move(piece.first_text));
                writer.give_back(std::move(piece.middle));
                writer.give_back(std::move(piece.last_text));
            }
        }
        for (const TokenJsonPiece& piece : std::move(writer).finish()) joiner.add(piece);
        joiner.finish();
        EXPECT_TRUE(taken_json == expected) << expected.substr(0, 80);
    }
}

// Room short of the JSON, about its size or far beyond it (huge pages asked for), taken by
// texts that grow large or not, made anew or kept from an earlier piece, changes nothing in the
// piece a writer gives.
TEST(TokenMergingTest, WriterGivenRoomWritesTheSamePiece) {
    const std::string long_text(3000, 'x');
    const std::string large_text(300000, 'y');  // past the size where a text takes the room
    const std::vector<std::vector<Token>> cases = {
        {},
        {text("only \"text\"\n")},
        {text("head"), ref("$M1"), text("a"), text("b"), marker("m"), text("tail\t")},
        {ref("$P1"), text(long_text), ref("$P2"), text(long_text + "\\")},
        {text(large_text), text(large_text + "\"")},
        {ref("$P1"), text(large_text), text("\t"), ref("$P2"), text(large_text), marker("m"), text(large_text)},
    };
    auto piece_of = [](TokenJsonWriter writer, const std::vector<Token>& tokens) {
        for (const Token& token : tokens) writer.add(token);
        return std::move(writer).finish();
    };
    for (const std::vector<Token>& tokens : cases) {
        const TokenJsonPiece plain = piece_of(TokenJsonWriter(), tokens);
        for (const std::size_t room : {std::size_t{1}, std::size_t{64}, std::size_t{4000}, std::size_t{6} << 20}) {
            // Its room is asked of a string kept from an earlier piece, which held other bytes.
            ReusedTexts reused(1);
            std::string earlier(std::size_t{6} << 20, 'z');
            const char* kept = earlier.data();
            reused.give(std::move(earlier));
            const TokenJsonPiece given = piece_of(TokenJsonWriter(room, &reused), tokens);
            // A text that grows large is written in the string kept, where it fits the room.
            const bool large = std::max({plain.first_text.size(), plain.middle.size(), plain.last_text.size()}) >=
                               large_text.size();
            const bool in_kept = given.first_text.data() == kept || given.middle.data() == kept ||
                                 given.last_text.data() == kept;
            if (room == (std::size_t{6} << 20)) EXPECT_EQ(in_kept, large);
            EXPECT_EQ(given.first_text, plain.first_text) << room;
            EXPECT_EQ(given.middle, plain.middle) << room;
            EXPECT_EQ(given.last_text, plain.last_text) << room;
            EXPECT_EQ(given.starts_with_text, plain.starts_with_text) << room;
            EXPECT_EQ(given.ends_with_text, plain.ends_with_text) << room;
            EXPECT_EQ(given.only_text, plain.only_text) << room;
            EXPECT_EQ(given.middle_bytes, plain.middle_bytes) << room;
            EXPECT_EQ(given.middle_model_tokens, plain.middle_model_tokens) << room;
        }
    }
}

TEST(TokenMergingTest, CoalescedTextsCarryNoSpareRoom) {
    // Many short runs between references: each run's token is about as large as its text.
    std::vector<Token> tokens;
    for (int i = 0; i < 1000; ++i) {
        tokens.push_back(text("run "));
        tokens.push_back(text(std::to_string(i)));
        tokens.push_back(ref("$M1"));
    }
    const std::vector<Token> coalesced = coalesce_text_tokens(std::move(tokens));
    ASSERT_EQ(coalesced.size(), 2000u);
    std::size_t capacity = 0;
    for (const Token& token : coalesced) capacity += token.text.capacity();
    EXPECT_LT(capacity, 100000u);
    EXPECT_EQ(coalesced[0].text, "run 0");
}

TEST(TokenMergingTest, MergeKeepsALoneEmptyText) {
    EXPECT_EQ(merge_adjacent_text_tokens(mixed_list()),
              (std::vector<Token>{text("ab"), ref("$P1"), text(""), marker("m"), text("c")}));
    EXPECT_EQ(merge_adjacent_text_tokens({text("")}), std::vector<Token>{text("")});
    EXPECT_EQ(merge_adjacent_text_tokens({}), std::vector<Token>{});
}

TEST(TokenMergingTest, TenLargeTextsBecomeOne) {
    std::vector<Token> tokens;
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        std::string piece(10000, static_cast<char>('a' + i));
        expected += piece;
        tokens.push_back(text(piece));
    }
    const std::vector<Token> coalesced = coalesce_text_tokens(tokens);
    const std::vector<Token> merged = merge_adjacent_text_tokens(tokens);
    ASSERT_EQ(coalesced.size(), 1u);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(coalesced[0].text, expected);
    EXPECT_EQ(merged[0].text, expected);
}

// A plugin whose unwrap_envelope is a given function; it claims no slice.
class UnwrapPlugin : public Plugin {
public:
    using Unwrap = std::function<std::optional<std::string>(std::string_view)>;
    UnwrapPlugin(std::string_view name, Unwrap unwrap, int* calls,
                 ClaimLiterals claim = ClaimLiterals::always_asked(),
                 ClaimLiterals envelope = ClaimLiterals::always_asked())
        : name_(name), unwrap_(std::move(unwrap)), calls_(calls), claim_(claim), envelope_(envelope) {}

    std::type_index type_id() const override { return typeid(UnwrapPlugin); }
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return 100; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {false, 0.0f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text(std::string(slice.text.view()))}, std::nullopt, name_};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
    std::optional<std::string> unwrap_envelope(std::string_view t) const override {
        ++*calls_;
        return unwrap_(t);
    }
    ClaimLiterals claim_literals() const override { return claim_; }
    ClaimLiterals envelope_literals() const override { return envelope_; }

private:
    std::string_view name_;
    Unwrap unwrap_;
    int* calls_;
    ClaimLiterals claim_;
    ClaimLiterals envelope_;
};

// A plugin that keeps the default declaration is never asked; one whose envelope literals are
// its claim literals is asked without a claim scan, and with one only when they occur.
TEST(EnvelopeUnwrappingTest, PluginsAreAskedAsTheirEnvelopeLiteralsSay) {
    static constexpr std::string_view kLiterals[] = {"ts "};
    const auto strip = [](std::string_view t) -> std::optional<std::string> {
        if (!t.starts_with("ts ")) return std::nullopt;
        return std::string(t.substr(3));
    };
    int never = 0;
    int claimed = 0;
    PluginList plugins;
    plugins.push_back(std::make_unique<UnwrapPlugin>("never", strip, &never, ClaimLiterals::always_asked(),
                                                     ClaimLiterals::never_asked()));
    const ClaimLiterals literals = ClaimLiterals::any_of(kLiterals);
    plugins.push_back(std::make_unique<UnwrapPlugin>("claimed", strip, &claimed, literals, literals));
    PluginDispatcher dispatcher(std::move(plugins), true);
    EXPECT_EQ(std::vector<std::size_t>(dispatcher.unwrapping_plugins().begin(), dispatcher.unwrapping_plugins().end()),
              std::vector<std::size_t>{1});
    EXPECT_EQ(unwrap_envelopes(dispatcher, "ts x"), "x");
    EXPECT_EQ(unwrap_envelopes(dispatcher, "x"), std::nullopt);
    EXPECT_EQ(never, 0);
    EXPECT_EQ(claimed, 3);  // two passes over "ts x", one over "x"
    claimed = 0;
    for (const std::string_view text : {"ts x", "x"}) {
        const ScannedOwners claims = dispatcher.scan_claim_literals(text);
        EXPECT_EQ(unwrap_envelopes(dispatcher, text, &claims), unwrap_envelopes(dispatcher, text)) << text;
    }
    EXPECT_EQ(claimed, 5);  // "x" with its claim scan is not asked about
    EXPECT_EQ(never, 0);
}

TEST(EnvelopeUnwrappingTest, NoEnvelopeGivesNothing) {
    int calls = 0;
    PluginList plugins;
    plugins.push_back(std::make_unique<UnwrapPlugin>("a", [](std::string_view) { return std::nullopt; }, &calls));
    plugins.push_back(std::make_unique<UnwrapPlugin>("b", [](std::string_view) { return std::nullopt; }, &calls));
    PluginDispatcher dispatcher(std::move(plugins), true);
    EXPECT_FALSE(unwrap_envelopes(dispatcher, "gcc -c a.c\n").has_value());
    EXPECT_EQ(calls, 2);
}

TEST(EnvelopeUnwrappingTest, StripsUntilNoPluginFindsAnEnvelope) {
    int calls = 0;
    PluginList plugins;
    plugins.push_back(std::make_unique<UnwrapPlugin>("none", [](std::string_view) { return std::nullopt; }, &calls));
    // Removes one leading "ts " prefix per pass.
    plugins.push_back(std::make_unique<UnwrapPlugin>(
        "ci",
        [](std::string_view t) -> std::optional<std::string> {
            if (!t.starts_with("ts ")) return std::nullopt;
            return std::string(t.substr(3));
        },
        &calls));
    PluginDispatcher dispatcher(std::move(plugins), true);
    EXPECT_EQ(unwrap_envelopes(dispatcher, "ts build ok"), "build ok");
    EXPECT_EQ(calls, 4);  // two passes over both plugins
    calls = 0;
    EXPECT_EQ(unwrap_envelopes(dispatcher, "ts ts ts x"), "x");
    EXPECT_EQ(calls, 8);
}

TEST(EnvelopeUnwrappingTest, StopsAfterFiveUnwraps) {
    int calls = 0;
    PluginList plugins;
    plugins.push_back(std::make_unique<UnwrapPlugin>(
        "greedy", [](std::string_view t) { return std::optional<std::string>(std::string(t) + "!"); }, &calls));
    PluginDispatcher dispatcher(std::move(plugins), true);
    EXPECT_EQ(unwrap_envelopes(dispatcher, "x"), "x!!!!!");
    EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace brevora
