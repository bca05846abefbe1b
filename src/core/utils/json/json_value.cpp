/*
 * Builds a JSON tree by recursive descent over a JsonReader and answers typed, member and path
 * lookups on it. Parsing a whole text is one recursive read followed by a check that the text
 * ends; array items and member values go through the same read. Numbers keep the kind the reader
 * gave them, and only F64 ones are converted again from their source text. Lookups hand out
 * pointers and views into the tree, so they last only as long as the value they point into.
 */
#include "core/utils/json/json_value.hpp"

#include <charconv>

namespace brevora {

namespace {

// The double nearest to a number's text; the reader's own value when the text is out of
// the double's range (it already rejected overflow, so only underflow remains).
double nearest_double(std::string_view text, const JsonNumber& number) {
    double value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // On an out-of-range result from_chars leaves value at 0, so the error code has to decide
    // here.
    return res.ec == std::errc() ? value : number.f;
}

}  // namespace

JsonValue JsonValue::from_u64(std::uint64_t value) {
    JsonNumber n;
    n.kind = JsonNumber::Kind::U64;
    n.u = value;
    return JsonValue(n);
}

JsonValue JsonValue::from_i64(std::int64_t value) {
    // Non-negative input takes the U64 kind, so 5 is stored alike from either factory and as_u64
    // can return it.
    if (value >= 0) return from_u64(static_cast<std::uint64_t>(value));
    JsonNumber n;
    n.kind = JsonNumber::Kind::I64;
    n.i = value;
    return JsonValue(n);
}

JsonValue JsonValue::from_f64(double value) {
    JsonNumber n;
    n.kind = JsonNumber::Kind::F64;
    n.f = value;
    return JsonValue(n);
}

JsonValue JsonValue::parse(std::string_view text) {
    JsonReader reader(text);
    JsonValue value = read(reader);
    reader.finish();
    return value;
}

JsonValue JsonValue::read(JsonReader& reader) {
    // The byte is only peeked: the branches below read it again, and start still covers a leading
    // minus or digit.
    const int c = reader.skip_whitespace();
    switch (c) {
        case -1:
            throw reader.peek_error("EOF while parsing a value");
        case 'n':
            reader.read_unit();
            return JsonValue();
        case 't':
        case 'f':
            return JsonValue(reader.read_bool());
        case '"':
            return JsonValue(reader.read_string());
        case '[': {
            Array items;
            reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
                while (seq.next()) items.push_back(read(reader));
            });
            return JsonValue(std::move(items));
        }
        case '{': {
            Object members;
            reader.read_map("a map", [&](JsonReader::Map& map) {
                std::string_view key;
                while (map.next_key(key)) {
                    // The key is copied before the reader moves on, since it is only a view and
                    // reading the value may reuse the bytes behind it.
                    std::string owned_key(key);
                    map.value();
                    // The last duplicate wins: {"a":1,"a":2} keeps 2.
                    members.insert_or_assign(std::move(owned_key), read(reader));
                }
            });
            return JsonValue(std::move(members));
        }
        default:
            break;
    }
    if (c != '-' && (c < '0' || c > '9')) throw reader.peek_error("expected value");
    const std::size_t start = reader.offset();
    JsonNumber number = reader.read_number();
    if (number.kind == JsonNumber::Kind::F64) {
        number.f = nearest_double(reader.text().substr(start, reader.offset() - start), number);
    }
    return JsonValue(number);
}

std::optional<std::uint64_t> JsonValue::as_u64() const noexcept {
    if (!is_number()) return std::nullopt;
    const JsonNumber& n = std::get<JsonNumber>(data_);
    // No conversion is tried: a negative integer or an F64 such as 3.0 gives nothing.
    if (n.kind == JsonNumber::Kind::U64) return n.u;
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::as_i64() const noexcept {
    if (!is_number()) return std::nullopt;
    const JsonNumber& n = std::get<JsonNumber>(data_);
    if (n.kind == JsonNumber::Kind::I64) return n.i;
    // 9223372036854775807 still converts; one more gives nothing instead of wrapping to a
    // negative.
    if (n.kind == JsonNumber::Kind::U64 && n.u <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(n.u);
    }
    return std::nullopt;
}

std::optional<double> JsonValue::as_f64() const noexcept {
    if (!is_number()) return std::nullopt;
    const JsonNumber& n = std::get<JsonNumber>(data_);
    switch (n.kind) {
        // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        case JsonNumber::Kind::U64: return static_cast<double>(n.u);
        case JsonNumber::Kind::I64: return static_cast<double>(n.i);
        case JsonNumber::Kind::F64: break;
    }
    return n.f;
}

std::optional<std::string_view> JsonValue::as_str() const noexcept {
    if (!is_string()) return std::nullopt;
    return std::string_view(std::get<std::string>(data_));
}

const JsonValue* JsonValue::find(std::string_view key) const noexcept {
    if (!is_object()) return nullptr;
    const Object& members = std::get<Object>(data_);
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

namespace {

// Decodes one reference token of a JSON Pointer ("~1" → '/', "~0" → '~'); false on a
// '~' not followed by '0' or '1'.
bool unescape_pointer_token(std::string_view token, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '~') {
            out += token[i];
            continue;
        }
        if (i + 1 >= token.size() || (token[i + 1] != '0' && token[i + 1] != '1')) return false;
        out += token[i + 1] == '0' ? '~' : '/';
        // Steps over the digit so that it is not decoded again: "~01" becomes "~1", not "/".
        ++i;
    }
    return true;
}

// An array index: decimal digits without a leading zero (except "0" itself).
std::optional<std::size_t> parse_pointer_index(std::string_view token) {
    if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
    std::size_t index = 0;
    const auto res = std::from_chars(token.data(), token.data() + token.size(), index);
    // from_chars stops at the first non-digit without an error, so the end check is what rejects
    // "12x"; an index too large for size_t fails by error code.
    if (res.ec != std::errc() || res.ptr != token.data() + token.size()) return std::nullopt;
    return index;
}

}  // namespace

const JsonValue* JsonValue::pointer(std::string_view path) const noexcept {
    if (path.empty()) return this;
    if (path[0] != '/') return nullptr;
    const JsonValue* current = this;
    std::string token;
    std::size_t pos = 1;
    for (;;) {
        // The last token has no slash after it, so npos is clamped to the path's size. "/a/0"
        // gives "a" from [1, 2) and "0" from [3, 4); "/a/" ends in an empty token, which can name
        // a member "".
        const std::size_t end = std::min(path.find('/', pos), path.size());
        if (!unescape_pointer_token(path.substr(pos, end - pos), token)) return nullptr;
        if (current->is_object()) {
            current = current->find(token);
        } else if (current->is_array()) {
            const auto index = parse_pointer_index(token);
            const Array& items = current->as_array();
            current = index && *index < items.size() ? &items[*index] : nullptr;
        } else {
            current = nullptr;
        }
        // A failed step must return here, before the next round dereferences current.
        if (current == nullptr || end == path.size()) return current;
        pos = end + 1;
    }
}

bool JsonValue::operator==(const JsonValue& other) const {
    return data_ == other.data_;
}

}  // namespace brevora
