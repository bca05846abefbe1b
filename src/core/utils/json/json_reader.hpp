// Strict (RFC 8259) pull reader over a JSON text, with typed reads and record helpers.
// Error messages and their line/column positions follow one fixed vocabulary used by every caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json/json_error.hpp"

namespace brevora {

// The first byte at or after `pos` that ends a run of plain string bytes (a quote, a backslash or
// a control character), or the text's end.
std::size_t skip_string_bytes(std::string_view text, std::size_t pos) noexcept;

// Nesting budget: an array or object opened when 127 are already open fails with
// "recursion limit exceeded". Skipped values (skip_value) are not limited.
inline constexpr int kJsonDepthBudget = 128;

// A number as the reader classifies it: non-negative integers that fit 64 bits are
// U64, negative ones that fit are I64, everything else is F64.
struct JsonNumber {
    enum class Kind : std::uint8_t { U64, I64, F64 };
    Kind kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;

    // Same kind and same value (only the field of the kind is compared).
    bool operator==(const JsonNumber& other) const noexcept {
        if (kind != other.kind) return false;
        if (kind == Kind::U64) return u == other.u;
        if (kind == Kind::I64) return i == other.i;
        return f == other.f;
    }
};

// "unknown variant `x`, expected one of `A`, `B`" style lists: "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string json_one_of(std::span<const std::string_view> names);

// Describes a found value the way type errors name it: `integer `5``, `floating point `1.5``, ...
std::string json_describe_number(const JsonNumber& number);
std::string json_describe_string(std::string_view text);

// Messages raised while mapping values onto types; they get their position from the
// enclosing reader (see JsonError::unpositioned).
JsonError json_invalid_type(std::string_view found, std::string_view expected);
JsonError json_invalid_value(std::string_view found, std::string_view expected);
JsonError json_invalid_length(std::size_t length, std::string_view expected);
JsonError json_missing_field(std::string_view field);
JsonError json_duplicate_field(std::string_view field);
JsonError json_unknown_variant(std::string_view variant, std::span<const std::string_view> expected);

// A field of a record read by read_record.
struct JsonField {
    std::string_view name;
    bool optional = false;  // may be missing in the object form (reads as absent)
};

// A record type: `name` as type errors name it ("struct Dictionary") and its fields in table order.
struct JsonRecordShape {
    std::string_view name;
    std::span<const JsonField> fields;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) noexcept : text_(text) {}

    // ---- Position and errors -------------------------------------------------------
    std::size_t offset() const noexcept { return pos_; }
    std::string_view text() const noexcept { return text_; }
    // Positioned after the bytes consumed so far.
    JsonError error(std::string message) const;
    // Positioned after the next byte (the one that was peeked), or at the end.
    JsonError peek_error(std::string message) const;
    // Gives an unpositioned error the position after the consumed bytes; others pass unchanged.
    JsonError fix_position(JsonError err) const;

    // ---- Bytes ---------------------------------------------------------------------
    // The next byte, or -1 at the end.
    int peek() const noexcept { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void eat() noexcept { ++pos_; }
    // Skips spaces, tabs, line feeds and carriage returns; returns peek().
    int skip_whitespace() noexcept;
    // Passes `literal` when the text continues with exactly these bytes (no white space
    // skipped); returns whether it did.
    bool consume(std::string_view literal) noexcept;
    // Goes back to an offset read before with offset(), to read the same bytes another way.
    void rewind(std::size_t offset) noexcept { pos_ = offset; }
    // Only whitespace may follow the value: "trailing characters" otherwise.
    void finish();

    // ---- Scalars (each skips leading whitespace) ------------------------------------
    // `expected` names the target type in "invalid type" messages.
    // A string without escapes is returned as a view into the text, otherwise into `scratch`.
    std::string_view read_str(std::string& scratch, std::string_view expected = "a string");
    std::string read_string(std::string_view expected = "a string");
    bool read_bool();
    std::uint64_t read_u64();
    // An unsigned integer of at most `max`, named `type_name` in messages ("u8" for 255):
    // larger or negative integers are "invalid value: integer `N`, expected u8".
    std::uint64_t read_uint(std::uint64_t max, std::string_view type_name);
    std::int64_t read_i64();
    unsigned __int128 read_u128();
    // Any JSON number, rounded to the nearest double / float.
    double read_f64();
    float read_f32();
    // Reads a JSON null (anything else: "invalid type: ..., expected unit").
    void read_unit();
    // For optional values: consumes a null and returns true, or returns false with the
    // reader left at the value.
    bool read_null();
    // A string, or nothing for null.
    std::optional<std::string> read_optional_string();
    // Reads any number at the reader's position (the first byte is '-' or a digit).
    JsonNumber read_number();
    // Skips one complete value (validated, any nesting depth, no recursion).
    void skip_value();

    // ---- Containers ----------------------------------------------------------------
    // Sequence access: call next() before each element; false at the closing bracket.
    class Seq {
    public:
        explicit Seq(JsonReader& reader) noexcept : reader_(reader) {}
        bool next();

    private:
        JsonReader& reader_;
        bool first_ = true;
    };

    // Object access: next_key() yields each key (a view valid until the next read), then the
    // caller calls value() to pass the colon and reads or skips the value.
    class Map {
    public:
        explicit Map(JsonReader& reader) noexcept : reader_(reader) {}
        bool next_key(std::string_view& key);
        void value();

    private:
        JsonReader& reader_;
        bool first_ = true;
    };

    // Reads an array (anything else: "invalid type: ..., expected {expected}"); `body`
    // receives a Seq. Errors of the body without a position get the position after the
    // closing bracket has been looked for.
    template <class Body>
    void read_seq(std::string_view expected, Body&& body) {
        open_container('[', expected);
        Seq seq(*this);
        try {
            body(seq);
        } catch (const JsonError& err) {
            throw close_after_error(err, ']');
        }
        close_container(']');
    }

    // Reads an object the same way; `body` receives a Map.
    template <class Body>
    void read_map(std::string_view expected, Body&& body) {
        open_container('{', expected);
        Map map(*this);
        try {
            body(map);
        } catch (const JsonError& err) {
            throw close_after_error(err, '}');
        }
        close_container('}');
    }

    // Reads a record in either form: an object of named members in any order (unknown
    // members skipped, a member named twice rejected, the first missing required field
    // rejected) or an array of all field values in table order. `read_field(i)` reads the
    // value of field i at the reader's position.
    template <class ReadField>
    void read_record(const JsonRecordShape& shape, ReadField&& read_field) {
        const int open = open_record(shape.name);
        try {
            if (open == '{') {
                read_record_members(shape, read_field);
            } else {
                read_record_elements(shape, read_field);
            }
        } catch (const JsonError& err) {
            throw close_after_error(err, open == '{' ? '}' : ']');
        }
        close_container(open == '{' ? '}' : ']');
    }

    // Reads an externally tagged enumeration value: {"Variant": payload} or "Variant".
    // `body(index, in_object)` handles variant `index`; with in_object it reads the
    // payload at the reader's position, otherwise the bare name stood alone.
    template <class Body>
    void read_enum(std::span<const std::string_view> variants, Body&& body) {
        const int c = skip_whitespace();
        if (c == '{') {
            enter_nesting();
            eat();
            const std::size_t index = read_variant(variants);
            read_colon();
            body(index, true);
            leave_nesting();
            close_enum_object();
        } else if (c == '"') {
            body(read_variant(variants), false);
        } else if (c < 0) {
            throw peek_error("EOF while parsing a value");
        } else {
            throw peek_error("expected value");
        }
    }

    // Consumes the ':' after an object key.
    void read_colon();

private:
    std::string_view parse_str(std::string& scratch);
    void parse_escape(std::string& scratch);
    std::uint16_t decode_hex_escape();
    void ignore_str();
    void ignore_escape();
    void parse_ident(std::string_view rest);
    JsonNumber parse_integer(bool positive);
    JsonNumber parse_number(bool positive, std::uint64_t significand);
    double parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before_point);
    double parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp);
    double parse_long_integer(bool positive, std::uint64_t significand);
    double parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp);
    double f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent);
    void ignore_integer();
    void ignore_decimal();
    void ignore_exponent();
    JsonNumber read_number_checked(std::string_view expected, std::size_t& start);
    JsonError peek_invalid_type(std::string_view expected);
    JsonError invalid_number_type(const JsonNumber& number, std::string_view expected) const;

    // Passes the "," before an element of the container that `close` ends (the first element
    // has none) and returns the element's first byte; nothing when the container ends here.
    std::optional<int> next_member(bool& first, char close, const char* missing_comma, const char* eof_inside);
    void enter_nesting();
    void leave_nesting() noexcept { ++remaining_depth_; }
    void open_container(char open, std::string_view expected);
    int open_record(std::string_view expected);
    void close_container(char close);
    JsonError close_after_error(const JsonError& err, char close);
    void close_enum_object();
    std::size_t read_variant(std::span<const std::string_view> variants);
    std::size_t find_field(const JsonRecordShape& shape, std::string_view key) const noexcept;
    void check_required(const JsonRecordShape& shape, std::uint64_t seen) const;

    template <class ReadField>
    void read_record_members(const JsonRecordShape& shape, ReadField& read_field) {
        Map map(*this);
        std::uint64_t seen = 0;
        std::string_view key;
        while (map.next_key(key)) {
            const std::size_t index = find_field(shape, key);
            if (index == shape.fields.size()) {
                map.value();
                skip_value();
                continue;
            }
            if (seen & (std::uint64_t{1} << index)) throw json_duplicate_field(shape.fields[index].name);
            seen |= std::uint64_t{1} << index;
            map.value();
            read_field(index);
        }
        check_required(shape, seen);
    }

    template <class ReadField>
    void read_record_elements(const JsonRecordShape& shape, ReadField& read_field) {
        Seq seq(*this);
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (!seq.next()) throw record_length_error(shape, i);
            read_field(i);
        }
    }
    static JsonError record_length_error(const JsonRecordShape& shape, std::size_t length);

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = kJsonDepthBudget;
    std::string scratch_;
    std::vector<char> skip_stack_;
};

}  // namespace brevora
