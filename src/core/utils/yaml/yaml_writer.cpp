/*
 * Serialises a YamlValue into block-style YAML by appending to one string in a single recursive
 * walk. is_block splits the work: scalars and empty collections go on the current line through
 * write_inline, non-empty collections go through collection, which writes one entry after another
 * at a given column. Strings are quoted unless can_be_plain finds that they survive without
 * quotes, a check that calls the reader's own resolve_plain_scalar. Code that writes a block value
 * or an indicated one leaves the output at the start of a new line, and the callers rely on this
 * when they indent.
 */
#include "core/utils/yaml/yaml_writer.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/utils/json/json_writer.hpp"
#include "core/utils/utf8.hpp"
#include "core/utils/yaml/yaml_scalar.hpp"

namespace brevora {

namespace {

// Implicit keys may be at most 1024 characters long; longer ones go after "? ".
constexpr std::size_t kMaxImplicitKey = 1000;

// Characters that can have a meaning of their own at the start of a scalar. can_be_plain looks at
// the first character alone, so "a,b" may still be plain.
constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";

// Refuses control characters, the Unicode line breaks and the byte order mark, which would be lost
// or end the line if written raw.
bool is_plain_safe_char(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    return c != 0x85 && c != 0x2028 && c != 0x2029 && c != 0xFEFF;
}

// Whether the string, written without quotes, reads back as the same string.
bool can_be_plain(std::string_view text) {
    // Blanks at either end would be trimmed on reading, and a final ":" would turn the text into a
    // mapping key.
    if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
    if (text.starts_with("---") || text.starts_with("...")) return false;
    const char first = text.front();
    // A leading dash is a sequence marker just when a blank or the end follows, so "-x" may be
    // plain while "-" and "- x" are quoted.
    const bool dash_word = first == '-' && text.size() > 1 && text[1] != ' ';
    if (kIndicators.find(first) != std::string_view::npos && !dash_word) return false;
    // Inside a plain scalar ": " would start a mapping value and " #" a comment; "a:b" and "a#b"
    // are harmless.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    for (const auto& item : Utf8Chars(text)) {
        if (!item.ch.valid || !is_plain_safe_char(item.ch.value)) return false;
    }
    // The last test catches strings that look like another type: "true", "8080" and "-5" pass
    // everything above but resolve to a boolean or a number, so they need quotes.
    return resolve_plain_scalar(text).is_string();
}

void write_escaped_char(std::string& out, char32_t c) {
    switch (c) {
        case 0: out += "\\0"; return;
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        case 0x1B: out += "\\e"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case 0x85: out += "\\N"; return;
        case 0x2028: out += "\\L"; return;
        case 0x2029: out += "\\P"; return;
        default: break;
    }
    // Takes the control characters without a short escape, for example 0x01 as "\x01".
    if (c < 0x20 || c == 0x7F) {
        fmt::format_to(std::back_inserter(out), "\\x{:02X}", static_cast<unsigned>(c));
    } else if (c == 0xFEFF) {
        out += "\\uFEFF";
    } else {
        push_utf8(out, c);
    }
}

void write_quoted(std::string& out, std::string_view text) {
    out += '"';
    // Bytes that do not decode are written as kReplacementChar, since an escape in YAML names a
    // code point and not a raw byte.
    for (const auto& item : Utf8Chars(text)) write_escaped_char(out, item.ch.valid ? item.ch.value : kReplacementChar);
    out += '"';
}

void write_number(std::string& out, const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::U64:
            write_json_u64(out, number.u);
            return;
        case JsonNumber::Kind::I64:
            write_json_i64(out, number.i);
            return;
        case JsonNumber::Kind::F64:
            // JSON has no spelling for NaN and the infinities, so these use the words parse_float
            // recognises.
            if (std::isnan(number.f)) {
                out += ".nan";
            } else if (std::isinf(number.f)) {
                out += number.f < 0 ? "-.inf" : ".inf";
            } else {
                write_json_f64(out, number.f);
            }
            return;
    }
}

// A non-empty sequence or mapping, under any tags: written over several lines.
bool is_block(const YamlValue& value) {
    const YamlValue& inner = value.untagged();
    if (inner.type() == YamlValue::Type::Sequence) return !inner.as_sequence().empty();
    if (inner.type() == YamlValue::Type::Mapping) return !inner.as_mapping().empty();
    return false;
}

class Emitter {
public:
    // Moves the buffer out, so an Emitter serves for one document.
    std::string document(const YamlValue& value) {
        if (is_block(value)) {
            block_after_tag(value, 0);
        } else {
            write_inline(value);
            out_ += '\n';
        }
        return std::move(out_);
    }

private:
    void indent(std::size_t n) { out_.append(n, ' '); }

    // Scalars, empty collections and tags around them, on the current line.
    void write_inline(const YamlValue& value) {
        switch (value.type()) {
            case YamlValue::Type::Null:
                out_ += "null";
                return;
            case YamlValue::Type::Bool:
                out_ += value.as_bool() ? "true" : "false";
                return;
            case YamlValue::Type::Number:
                write_number(out_, value.number());
                return;
            case YamlValue::Type::String:
                if (can_be_plain(value.as_string())) {
                    out_ += value.as_string();
                } else {
                    write_quoted(out_, value.as_string());
                }
                return;
            // Callers send non-empty collections elsewhere after asking is_block, so a sequence or
            // mapping that arrives here is empty.
            case YamlValue::Type::Sequence:
                out_ += "[]";
                return;
            case YamlValue::Type::Mapping:
                out_ += "{}";
                return;
            case YamlValue::Type::Tagged:
                out_ += value.as_tagged().tag;
                out_ += ' ';
                write_inline(*value.as_tagged().value);
                return;
        }
    }

    // A block value whose first line starts fresh at `level`: the tags end the current line.
    void block_after_tag(const YamlValue& value, std::size_t level) {
        const YamlValue* inner = &value;
        if (inner->type() == YamlValue::Type::Tagged) {
            out_ += inner->as_tagged().tag;
            out_ += '\n';
            inner = inner->as_tagged().value.get();
        }
        collection(*inner, level, false);
    }

    // With line_started the first entry continues the current line and the later ones are indented
    // to level. So [[1, 2]] becomes "- - 1" followed by "  - 2": the inner list starts right
    // behind the outer dash, at column 2.
    void collection(const YamlValue& value, std::size_t level, bool line_started) {
        if (value.type() == YamlValue::Type::Mapping) {
            for (const auto& [key, entry] : value.as_mapping()) {
                if (!line_started) indent(level);
                line_started = false;
                mapping_entry(key, entry, level);
            }
        } else {
            for (const YamlValue& item : value.as_sequence()) {
                if (!line_started) indent(level);
                line_started = false;
                out_ += "- ";
                indicated(item, level + 2);
            }
        }
    }

    void mapping_entry(const YamlValue& key, const YamlValue& entry, std::size_t level) {
        const std::size_t key_start = out_.size();
        if (!is_block(key)) {
            write_inline(key);
            // The key is written first and measured afterwards, because quoting and escapes change
            // its length. The size is in bytes, which is never less than the number of characters,
            // so the limit errs on the short side.
            if (out_.size() - key_start <= kMaxImplicitKey) {
                out_ += ':';
                value_after_key(entry, level);
                return;
            }
            // Takes the overlong key back out, so that it can be written again behind "? ".
            out_.resize(key_start);
        }
        out_ += "? ";
        indicated(key, level + 2);
        // The key has ended its own line by now, so ": " must be indented to the column of "? " to
        // pair with it. A key [1, 2] with value x gives "? - 1", "  - 2", ": x".
        indent(level);
        out_ += ": ";
        indicated(entry, level + 2);
    }

    // After "key:": a scalar on the same line, a collection on the lines below.
    void value_after_key(const YamlValue& entry, std::size_t level) {
        if (!is_block(entry)) {
            out_ += ' ';
            write_inline(entry);
            out_ += '\n';
            return;
        }
        // Behind a tag even a sequence is indented by two, unlike the untagged sequence below.
        if (entry.type() == YamlValue::Type::Tagged) {
            out_ += ' ';
            block_after_tag(entry, level + 2);
            return;
        }
        out_ += '\n';
        // A sequence below a key is not indented ("key:\n- a").
        collection(entry, entry.type() == YamlValue::Type::Mapping ? level + 2 : level, false);
    }

    // After "- ", "? " or ": ", whose content column is `level`: a collection starts on the
    // same line.
    void indicated(const YamlValue& value, std::size_t level) {
        if (!is_block(value)) {
            write_inline(value);
            out_ += '\n';
        } else if (value.type() == YamlValue::Type::Tagged) {
            block_after_tag(value, level);
        } else {
            collection(value, level, true);
        }
    }

    std::string out_;
};

}  // namespace

std::string write_yaml(const YamlValue& value) { return Emitter().document(value); }

}  // namespace brevora
