// The result record of one compression (tokens, dictionary, metadata) and its compact JSON form.
// compress writes it with write_compression_output; decompress reads it with read_compression_output.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/arena.hpp"

namespace brevora {

enum class MarkerKind : std::uint8_t { StackFrame, LogLine, HtmlBlock, CodeBlock, JsonBlock };

// The name of a marker kind as written in JSON ("LogLine").
std::string_view marker_kind_name(MarkerKind kind) noexcept;

struct Token {
    enum class Kind : std::uint8_t { Text, DictRef, Marker };

    Kind kind = Kind::Text;
    MarkerKind marker_kind = MarkerKind::StackFrame;  // meaningful for markers only
    std::string text;                                 // the text of Text/DictRef, the value of a Marker

    static Token make_text(std::string text);
    static Token make_dict_ref(std::string text);
    static Token make_marker(MarkerKind kind, std::string value);

    bool operator==(const Token&) const = default;
};

// Dictionary maps; written with their keys in sorted order. Looked up with borrowed keys too.
using StringMap = std::map<std::string, std::string, std::less<>>;

struct Dictionary {
    StringMap paths;
    StringMap packages;
    StringMap macros;
    StringMap files;
    StringMap directories;
    StringMap flags;
    std::map<std::string, StringMap> custom;
    StringMap aliases;

    bool operator==(const Dictionary&) const = default;
};

struct OrderInfo {
    std::uint64_t context_groups = 0;

    bool operator==(const OrderInfo&) const = default;
};

struct CompressionMetadata {
    std::uint64_t original_size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t original_tokens = 0;
    std::uint64_t compressed_tokens = 0;
    std::uint64_t token_savings = 0;
    float compression_ratio = 1.0f;
    float token_ratio = 1.0f;
    std::uint64_t slice_count = 0;
    unsigned __int128 processing_time_ms = 0;
    std::optional<OrderInfo> order_info;
    std::optional<std::string> base_timestamp;
    std::optional<std::string> source_encoding;  // the member is left out when absent

    bool operator==(const CompressionMetadata&) const = default;
};

struct CompressionOutput {
    std::vector<Token> tokens;
    Dictionary dictionary;
    CompressionMetadata metadata;

    bool operator==(const CompressionOutput&) const = default;
};

// Compact JSON text of the whole record.
std::string write_compression_output(const CompressionOutput& output);

// The members of the dictionary's JSON object, in the order they are written; every one but
// "custom" (a map of maps) is a map of texts.
inline constexpr std::array<std::string_view, 8> kDictionaryMembers = {
    "paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases"};
// What stands before each member's entries in that object, written as it stands: the object's
// opening brace or the end of the member before, the member's quoted name and its opening brace.
inline constexpr std::array<std::string_view, 8> kDictionaryMemberOpenings = {
    "{\"paths\":{",        "},\"packages\":{", "},\"macros\":{", "},\"files\":{",
    "},\"directories\":{", "},\"flags\":{",    "},\"custom\":{", "},\"aliases\":{"};
static_assert([] {
    for (std::size_t m = 0; m < kDictionaryMembers.size(); ++m) {
        const std::string_view opening = kDictionaryMemberOpenings[m];
        const std::string_view name = opening.substr(m == 0 ? 2 : 3, kDictionaryMembers[m].size());
        if (name != kDictionaryMembers[m] || opening.size() != name.size() + (m == 0 ? 5 : 6)) return false;
    }
    return true;
}());

// Appends the JSON array of a token list / the JSON object of the metadata to `out`
// (the event log writes these parts on their own).
void write_tokens_json(std::string& out, const std::vector<Token>& tokens);
// Appends the JSON object of one token.
void write_token_json(std::string& out, const Token& token);
struct TokenView;
void write_token_json(std::string& out, const TokenView& token);
void write_metadata_json(std::string& out, const CompressionMetadata& metadata);

// Parses one record from a JSON text (only whitespace may follow it); throws JsonError.
CompressionOutput read_compression_output(std::string_view json);

// A token whose text is borrowed.
struct TokenView {
    Token::Kind kind = Token::Kind::Text;
    MarkerKind marker_kind = MarkerKind::StackFrame;  // meaningful for markers only
    std::string_view text;

    static TokenView of(const Token& token) noexcept { return TokenView{token.kind, token.marker_kind, token.text}; }
};

// Where the token texts that the JSON escapes are written out: short ones in an arena, long ones
// each in a string of its own, written once at its final place.
struct UnescapedTexts {
    Arena arena;
    std::deque<std::string> long_texts;
};

// A record read without a string per token: token texts borrow the JSON text, or the texts
// that the JSON escapes, written out. Valid while the JSON text lives.
struct CompressionRecordView {
    std::vector<TokenView> tokens;
    Dictionary dictionary;
    CompressionMetadata metadata;
    std::vector<std::unique_ptr<UnescapedTexts>> unescaped;
    // The JSON text the record was read from, when the record is given it to keep: its token
    // texts are views of it, and it goes with them.
    std::unique_ptr<const std::string> source;

    // The text of a record of one Text token that was written out into a string of its own,
    // moved out of the record (which then has no tokens); nothing for any other record.
    std::optional<std::string> take_sole_text();
};

// read_compression_output with borrowed token texts; the same errors for the same texts. A
// large record laid out as write_compression_output writes it is read side by side on the pool.
CompressionRecordView read_compression_record(std::string_view json);
// The same reading in one pass on the calling thread.
CompressionRecordView read_compression_record_in_order(std::string_view json);

}  // namespace brevora
