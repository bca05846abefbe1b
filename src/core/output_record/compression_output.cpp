#include "core/output_record/compression_output.hpp"

#include <array>
#include <new>

#include "core/utils/json/json_reader.hpp"
#include "core/utils/json/json_string_pieces.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/prefault.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

constexpr std::array<std::string_view, 5> kMarkerKindNames = {"StackFrame", "LogLine", "HtmlBlock", "CodeBlock",
                                                              "JsonBlock"};
constexpr std::array<std::string_view, 3> kTokenVariants = {"Text", "DictRef", "Marker"};

constexpr std::array<JsonField, 3> kOutputFields = {{{"tokens"}, {"dictionary"}, {"metadata"}}};
constexpr std::array<JsonField, 8> kDictionaryFields = {
    {{"paths"}, {"packages"}, {"macros"}, {"files"}, {"directories"}, {"flags"}, {"custom"}, {"aliases"}}};
constexpr std::array<JsonField, 12> kMetadataFields = {{{"original_size"},
                                                        {"compressed_size"},
                                                        {"original_tokens"},
                                                        {"compressed_tokens"},
                                                        {"token_savings"},
                                                        {"compression_ratio"},
                                                        {"token_ratio"},
                                                        {"slice_count"},
                                                        {"processing_time_ms"},
                                                        {"order_info", true},
                                                        {"base_timestamp", true},
                                                        {"source_encoding", true}}};
constexpr std::array<JsonField, 1> kOrderInfoFields = {{{"context_groups"}}};
constexpr std::array<JsonField, 2> kMarkerFields = {{{"kind"}, {"value"}}};

constexpr JsonRecordShape kOutputShape{"struct CompressionOutput", kOutputFields};
constexpr JsonRecordShape kDictionaryShape{"struct Dictionary", kDictionaryFields};
constexpr JsonRecordShape kMetadataShape{"struct CompressionMetadata", kMetadataFields};
constexpr JsonRecordShape kOrderInfoShape{"struct OrderInfo", kOrderInfoFields};
constexpr JsonRecordShape kMarkerShape{"struct variant Token::Marker", kMarkerFields};

// ---- Writing ------------------------------------------------------------------------

}  // namespace

void write_token_json(std::string& out, const TokenView& token) {
    switch (token.kind) {
        case Token::Kind::Text:
            out += "{\"Text\":";
            write_json_string(out, token.text);
            break;
        case Token::Kind::DictRef:
            out += "{\"DictRef\":";
            write_json_string(out, token.text);
            break;
        case Token::Kind::Marker:
            out += "{\"Marker\":{\"kind\":";
            write_json_string(out, marker_kind_name(token.marker_kind));
            out += ",\"value\":";
            write_json_string(out, token.text);
            out += '}';
            break;
    }
    out += '}';
}

void write_token_json(std::string& out, const Token& token) { write_token_json(out, TokenView::of(token)); }

namespace {

void write_string_map(std::string& out, const StringMap& map) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        write_json_key(out, key);
        write_json_string(out, value);
    }
    out += '}';
}

void write_dictionary(std::string& out, const Dictionary& d) {
    const StringMap* const maps[] = {&d.paths, &d.packages,    &d.macros, &d.files,
                                     &d.directories, &d.flags, nullptr,   &d.aliases};
    out += '{';
    for (std::size_t i = 0; i < kDictionaryMembers.size(); ++i) {
        if (i > 0) out += ',';
        write_json_key(out, kDictionaryMembers[i]);
        if (maps[i] != nullptr) {
            write_string_map(out, *maps[i]);
            continue;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, map] : d.custom) {
            if (!first) out += ',';
            first = false;
            write_json_key(out, key);
            write_string_map(out, map);
        }
        out += '}';
    }
    out += '}';
}

std::size_t map_bytes(const StringMap& map) {
    std::size_t n = 0;
    for (const auto& [key, value] : map) n += key.size() + value.size() + 6;
    return n;
}

// A close upper estimate of the written size (escapes aside), so that the buffer grows once.
std::size_t estimated_size(const CompressionOutput& output) {
    std::size_t n = 512;
    for (const Token& token : output.tokens) n += token.text.size() + 40;
    const Dictionary& d = output.dictionary;
    for (const StringMap* map : {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags, &d.aliases}) {
        n += map_bytes(*map);
    }
    for (const auto& [key, map] : d.custom) n += key.size() + map_bytes(map) + 6;
    return n;
}

// ---- Reading ------------------------------------------------------------------------

MarkerKind read_marker_kind(JsonReader& r) {
    MarkerKind kind = MarkerKind::StackFrame;
    r.read_enum(kMarkerKindNames, [&](std::size_t index, bool in_object) {
        kind = static_cast<MarkerKind>(index);
        if (in_object) r.read_unit();
    });
    return kind;
}

std::size_t string_end(std::string_view json, std::size_t quote) noexcept;

// Reads token texts into views: of the JSON text itself when it holds a text unescaped, else
// of a copy in `unescaped`.
class TokenTextReader {
public:
    explicit TokenTextReader(UnescapedTexts& unescaped) noexcept : unescaped_(unescaped) {}

    std::string_view read(JsonReader& r) {
        if (std::optional<std::string_view> text = read_long(r)) return *text;
        const std::string_view text = r.read_str(scratch_);
        return text.data() == scratch_.data() && !text.empty() ? unescaped_.arena.copy(text) : text;
    }

private:
    // Texts of this many bytes of JSON or more are written out into a string of their own.
    static constexpr std::size_t kLongTextBytes = std::size_t{64} << 10;

    // A long text at the reader's offset, written out once into a string sized for it (never
    // grown, never copied); nothing for a shorter one.
    std::optional<std::string_view> read_long(JsonReader& r) {
        const std::string_view json = r.text();
        const std::size_t quote = r.offset();
        if (json.size() - quote < kLongTextBytes || json[quote] != '"') return std::nullopt;
        const std::size_t end = string_end(json, quote);
        if (end == std::string_view::npos || end - quote < kLongTextBytes) return std::nullopt;
        // A text without escapes is read as a view of the JSON, with no string of its own.
        if (json.substr(quote, end - quote).find('\\') == std::string_view::npos) return std::nullopt;
        std::string own;
        own.reserve(end - quote);
        prefault_pages(own.data(), end - quote);
        // A very long text is read in pieces side by side where it can be; else in order.
        const std::string_view body = json.substr(quote + 1, end - quote - 2);
        if (body.size() >= kJsonStringPiecesMinBytes && ThreadPool::global_thread_count() > 1 &&
            unescape_json_string_in_pieces(body, own, ThreadPool::global())) {
            r.rewind(end);
        } else {
            const std::string_view text = r.read_str(own);
            if (text.data() != own.data() || text.empty()) return text;
        }
        return unescaped_.long_texts.emplace_back(std::move(own));
    }

    UnescapedTexts& unescaped_;
    std::string scratch_;
};

TokenView read_marker(JsonReader& r, TokenTextReader& texts) {
    TokenView token{Token::Kind::Marker, MarkerKind::StackFrame, {}};
    r.read_record(kMarkerShape, [&](std::size_t field) {
        if (field == 0) {
            token.marker_kind = read_marker_kind(r);
        } else {
            token.text = texts.read(r);
        }
    });
    return token;
}

TokenView read_token(JsonReader& r, TokenTextReader& texts) {
    TokenView token;
    r.read_enum(kTokenVariants, [&](std::size_t index, bool in_object) {
        if (!in_object) {
            throw json_invalid_type("unit variant", index == 2 ? "struct variant" : "newtype variant");
        }
        if (index == 0) {
            token = TokenView{Token::Kind::Text, MarkerKind::StackFrame, texts.read(r)};
        } else if (index == 1) {
            token = TokenView{Token::Kind::DictRef, MarkerKind::StackFrame, texts.read(r)};
        } else {
            token = read_marker(r, texts);
        }
    });
    return token;
}

// The two forms write_compression_output writes most, {"Text":"..."} and {"DictRef":"..."},
// read directly; anything else (white space, a marker, a fault) is left to read_token, which
// reads these forms alike and reports the faults.
std::optional<TokenView> read_plain_token(JsonReader& r, TokenTextReader& texts) {
    const std::size_t start = r.offset();
    Token::Kind kind;
    if (r.consume("{\"Text\":")) {
        kind = Token::Kind::Text;
    } else if (r.consume("{\"DictRef\":")) {
        kind = Token::Kind::DictRef;
    } else {
        return std::nullopt;
    }
    if (r.peek() == '"') {
        try {
            const std::string_view text = texts.read(r);
            if (r.consume("}")) return TokenView{kind, MarkerKind::StackFrame, text};
        } catch (const JsonError&) {
        }
    }
    r.rewind(start);
    return std::nullopt;
}

std::vector<TokenView> read_tokens(JsonReader& r, UnescapedTexts& unescaped) {
    std::vector<TokenView> tokens;
    TokenTextReader texts(unescaped);
    r.read_seq("a sequence", [&](JsonReader::Seq& seq) {
        while (seq.next()) {
            if (std::optional<TokenView> plain = read_plain_token(r, texts)) {
                tokens.push_back(*plain);
            } else {
                tokens.push_back(read_token(r, texts));
            }
        }
    });
    return tokens;
}

// Maps are written with their keys sorted: a key after the last one goes to the end without a
// search. A later duplicate replaces the earlier value.
void insert_member(StringMap& map, std::string key, std::string value) {
    if (map.empty() || map.rbegin()->first < key) {
        map.emplace_hint(map.end(), std::move(key), std::move(value));
    } else {
        map.insert_or_assign(std::move(key), std::move(value));
    }
}

// Moves the members of `part`, read after those of `map`, into `map` as insert_member would put them.
void append_members(StringMap& map, StringMap&& part) {
    while (!part.empty()) {
        StringMap::node_type member = part.extract(part.begin());
        if (map.empty() || map.rbegin()->first < member.key()) {
            map.insert(map.end(), std::move(member));
        } else if (auto placed = map.insert(std::move(member)); !placed.inserted) {
            placed.position->second = std::move(placed.node.mapped());
        }
    }
}

StringMap read_string_map(JsonReader& r) {
    StringMap map;
    r.read_map("a map", [&](JsonReader::Map& members) {
        std::string_view key;
        while (members.next_key(key)) {
            std::string owned_key(key);
            members.value();
            insert_member(map, std::move(owned_key), r.read_string());
        }
    });
    return map;
}

StringMap read_large_string_map(JsonReader& r, ThreadPool& pool);

std::map<std::string, StringMap> read_custom_maps(JsonReader& r) {
    std::map<std::string, StringMap> maps;
    r.read_map("a map", [&](JsonReader::Map& members) {
        std::string_view key;
        while (members.next_key(key)) {
            std::string owned_key(key);
            members.value();
            maps.insert_or_assign(std::move(owned_key), read_string_map(r));
        }
    });
    return maps;
}

// Reads a dictionary; with a pool, its large maps are read side by side on it.
Dictionary read_dictionary(JsonReader& r, ThreadPool* pool = nullptr) {
    Dictionary d;
    StringMap* const string_maps[] = {&d.paths, &d.packages, &d.macros, &d.files,
                                      &d.directories, &d.flags, nullptr, &d.aliases};
    r.read_record(kDictionaryShape, [&](std::size_t field) {
        if (string_maps[field] != nullptr) {
            *string_maps[field] = pool != nullptr ? read_large_string_map(r, *pool) : read_string_map(r);
        } else {
            d.custom = read_custom_maps(r);
        }
    });
    return d;
}

OrderInfo read_order_info(JsonReader& r) {
    OrderInfo info;
    r.read_record(kOrderInfoShape, [&](std::size_t) { info.context_groups = r.read_u64(); });
    return info;
}

CompressionMetadata read_metadata(JsonReader& r) {
    CompressionMetadata m;
    std::uint64_t* const counts[] = {&m.original_size, &m.compressed_size, &m.original_tokens,
                                     &m.compressed_tokens, &m.token_savings};
    r.read_record(kMetadataShape, [&](std::size_t field) {
        switch (field) {
            case 0: case 1: case 2: case 3: case 4:
                *counts[field] = r.read_u64();
                break;
            case 5:
                m.compression_ratio = r.read_f32();
                break;
            case 6:
                m.token_ratio = r.read_f32();
                break;
            case 7:
                m.slice_count = r.read_u64();
                break;
            case 8:
                m.processing_time_ms = r.read_u128();
                break;
            case 9:
                if (r.read_null()) {
                    m.order_info.reset();
                } else {
                    m.order_info = read_order_info(r);
                }
                break;
            case 10:
                m.base_timestamp = r.read_optional_string();
                break;
            default:
                m.source_encoding = r.read_optional_string();
                break;
        }
    });
    return m;
}

// Records from this size on are read side by side when laid out as the writer lays them out: the
// tokens in ranges on the pool's workers, the dictionary and the metadata on the calling thread.
constexpr std::size_t kParallelRecordBytes = std::size_t{8} << 20;

// Where the tokens of a record's array start: every `stride`-th token's offset, the number of
// tokens, and the offset after the closing bracket.
struct TokenArrayLayout {
    std::vector<std::size_t> range_starts;
    std::size_t count = 0;
    std::size_t end = 0;
};

// The offset after the string whose opening quote stands at `quote`, or npos when it does not end.
// A quote ends the string unless an odd number of backslashes comes right before it.
std::size_t string_end(std::string_view json, std::size_t quote) noexcept {
    for (std::size_t at = quote + 1;; ++at) {
        at = json.find('"', at);
        if (at == std::string_view::npos) return at;
        std::size_t slashes = 0;
        while (json[at - 1 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 0) return at + 1;
    }
}

// Where the members of a string map start, and the offset after its closing brace.
struct MapLayout {
    std::vector<std::size_t> member_starts;
    std::size_t end = 0;
};

// The layout of the string map whose opening brace stands at `pos`, found by following strings
// only (the reading that follows checks every byte); nothing when it is not a run of "key":"value"
// members separated by single commas and closed by a brace.
std::optional<MapLayout> scan_string_map(std::string_view json, std::size_t pos) {
    if (pos >= json.size() || json[pos] != '{') return std::nullopt;
    MapLayout layout;
    ++pos;
    if (pos < json.size() && json[pos] == '}') {
        layout.end = pos + 1;
        return layout;
    }
    for (;;) {
        layout.member_starts.push_back(pos);
        for (const char follows : {':', '\0'}) {
            if (pos >= json.size() || json[pos] != '"') return std::nullopt;
            pos = string_end(json, pos);
            if (pos >= json.size()) return std::nullopt;
            if (follows != '\0' && json[pos++] != follows) return std::nullopt;
        }
        if (json[pos] == '}') {
            layout.end = pos + 1;
            return layout;
        }
        if (json[pos] != ',') return std::nullopt;
        ++pos;
    }
}

// Reads members `first` up to `last` (exclusive) of a string map of `count` members into a map of
// their own, from the reader's offset: each but the map's last is followed by a comma, the last by
// its brace.
StringMap read_member_range(JsonReader& r, std::size_t first, std::size_t last, std::size_t count) {
    StringMap part;
    std::string scratch;
    for (std::size_t i = first; i < last; ++i) {
        std::string key(r.read_str(scratch));
        r.read_colon();
        insert_member(part, std::move(key), r.read_string());
        if (!r.consume(i + 1 < count ? "," : "}")) throw r.error("expected the next member");
    }
    return part;
}

// Maps of at least this many members are read in ranges side by side.
constexpr std::size_t kParallelMapMembers = std::size_t{1} << 13;

// read_string_map for a map of a record read side by side: a large map laid out as the writer
// lays it out is read in ranges on the pool's workers, the ranges' members then moved in order
// into one map; any other map is read in order.
StringMap read_large_string_map(JsonReader& r, ThreadPool& pool) {
    const std::optional<MapLayout> layout = scan_string_map(r.text(), r.offset());
    if (!layout || layout->member_starts.size() < kParallelMapMembers) return read_string_map(r);
    const std::size_t count = layout->member_starts.size();
    const std::size_t ranges = pool.thread_count() * ThreadPool::kTasksPerWorker;
    std::vector<std::size_t> bounds;
    for (std::size_t k = 0; k <= ranges; ++k) bounds.push_back(count * k / ranges);
    std::vector<std::size_t> indices(ranges);
    for (std::size_t k = 0; k < ranges; ++k) indices[k] = k;
    std::vector<StringMap> parts = pool.map(indices, [&](std::size_t k) {
        JsonReader reader(r.text());
        if (bounds[k] == bounds[k + 1]) return StringMap();
        reader.rewind(layout->member_starts[bounds[k]]);
        StringMap part = read_member_range(reader, bounds[k], bounds[k + 1], count);
        const std::size_t next = bounds[k + 1] < count ? layout->member_starts[bounds[k + 1]] : layout->end;
        if (reader.offset() != next) throw reader.error("a member ran past its range");
        return part;
    });
    StringMap map;
    for (StringMap& part : parts) append_members(map, std::move(part));
    r.rewind(layout->end);
    return map;
}

// The shortest token the writer writes: {"Text":""}.
constexpr std::size_t kShortestToken = 11;

// The layout of the token array whose first token starts at `pos`, found by following strings
// and brackets only (the reading that follows checks every byte); nothing when it is not a run
// of objects, none shorter than a token can be, separated by single commas and closed by a
// bracket.
std::optional<TokenArrayLayout> scan_token_array(std::string_view json, std::size_t pos, std::size_t stride) {
    TokenArrayLayout layout;
    if (pos < json.size() && json[pos] == ']') {
        layout.end = pos + 1;
        return layout;
    }
    for (;;) {
        if (pos >= json.size() || json[pos] != '{') return std::nullopt;
        if (layout.count % stride == 0) layout.range_starts.push_back(pos);
        ++layout.count;
        const std::size_t start = pos;
        std::size_t depth = 0;
        do {
            if (pos >= json.size()) return std::nullopt;
            const char c = json[pos];
            if (c == '"') {
                pos = string_end(json, pos);
                if (pos == std::string_view::npos) return std::nullopt;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++pos;
        } while (depth != 0);
        if (pos - start < kShortestToken || pos >= json.size()) return std::nullopt;
        if (json[pos] == ']') {
            layout.end = pos + 1;
            return layout;
        }
        if (json[pos] != ',') return std::nullopt;
        ++pos;
    }
}

// Reads tokens `first` up to `last` (exclusive) of an array of `count` into `tokens`, from the
// reader's offset: each but the array's last is followed by a comma, the last by its bracket.
void read_token_range(JsonReader& r, TokenTextReader& texts, std::size_t first, std::size_t last,
                      std::size_t count, std::vector<TokenView>& tokens) {
    for (std::size_t i = first; i < last; ++i) {
        if (std::optional<TokenView> plain = read_plain_token(r, texts)) {
            tokens[i] = *plain;
        } else {
            tokens[i] = read_token(r, texts);
        }
        if (!r.consume(i + 1 < count ? "," : "]")) throw r.error("expected the next token");
    }
}

// read_compression_record for a record laid out as write_compression_output writes it, read side
// by side on the pool; nothing for any other record, or one the reading finds at fault (the
// reading in order then gives its error).
std::optional<CompressionRecordView> read_record_side_by_side(std::string_view json) {
    constexpr std::string_view kTokensKey = "{\"tokens\":[";
    if (!json.starts_with(kTokensKey)) return std::nullopt;
    ThreadPool& pool = ThreadPool::global();
    // A first guess at the number of tokens, about one per 64 bytes, sets how many go to a range.
    const std::size_t stride = std::max<std::size_t>(1, json.size() / 64 / (pool.thread_count() * ThreadPool::kTasksPerWorker));
    const std::optional<TokenArrayLayout> layout = scan_token_array(json, kTokensKey.size(), stride);
    if (!layout) return std::nullopt;
    CompressionRecordView record;
    record.tokens.resize(layout->count);
    for (std::size_t k = 0; k < layout->range_starts.size(); ++k) record.unescaped.push_back(std::make_unique<UnescapedTexts>());
    std::vector<std::size_t> ranges(layout->range_starts.size());
    for (std::size_t k = 0; k < ranges.size(); ++k) ranges[k] = k;
    // The calling thread reads the dictionary and the metadata while the workers read the tokens.
    const auto read_range = [&](std::size_t k) {
        JsonReader r(json);
        r.rewind(layout->range_starts[k]);
        TokenTextReader texts(*record.unescaped[k]);
        read_token_range(r, texts, k * stride, std::min(layout->count, (k + 1) * stride), layout->count, record.tokens);
        const std::size_t next = k + 1 < ranges.size() ? layout->range_starts[k + 1] : layout->end;
        if (r.offset() != next) throw r.error("a token ran past its range");
        return true;
    };
    const auto read_rest = [&] {
        JsonReader r(json);
        r.rewind(layout->end);
        if (!r.consume(",\"dictionary\":")) throw r.error("expected the dictionary");
        record.dictionary = read_dictionary(r, &pool);
        if (!r.consume(",\"metadata\":")) throw r.error("expected the metadata");
        record.metadata = read_metadata(r);
        if (!r.consume("}")) throw r.error("expected the end of the record");
        r.finish();
    };
    try {
        pool.map_beside(ranges, read_range, read_rest);
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // the reading in order needs less at once
    }
    return record;
}

}  // namespace

std::string_view marker_kind_name(MarkerKind kind) noexcept {
    return kMarkerKindNames[static_cast<std::size_t>(kind)];
}

Token Token::make_text(std::string text) {
    Token token;
    token.kind = Kind::Text;
    token.text = std::move(text);
    return token;
}

Token Token::make_dict_ref(std::string text) {
    Token token;
    token.kind = Kind::DictRef;
    token.text = std::move(text);
    return token;
}

Token Token::make_marker(MarkerKind kind, std::string value) {
    Token token;
    token.kind = Kind::Marker;
    token.marker_kind = kind;
    token.text = std::move(value);
    return token;
}

void write_tokens_json(std::string& out, const std::vector<Token>& tokens) {
    out += '[';
    bool first = true;
    for (const Token& token : tokens) {
        if (!first) out += ',';
        first = false;
        write_token_json(out, token);
    }
    out += ']';
}

void write_metadata_json(std::string& out, const CompressionMetadata& m) {
    // The keys need no escaping: each is written with its quotes and colon as it stands.
    const std::pair<std::string_view, std::uint64_t> leading[] = {{"{\"original_size\":", m.original_size},
                                                                  {",\"compressed_size\":", m.compressed_size},
                                                                  {",\"original_tokens\":", m.original_tokens},
                                                                  {",\"compressed_tokens\":", m.compressed_tokens},
                                                                  {",\"token_savings\":", m.token_savings}};
    for (const auto& [key, value] : leading) {
        out += key;
        write_json_u64(out, value);
    }
    out += ",\"compression_ratio\":";
    write_json_f32(out, m.compression_ratio);
    out += ",\"token_ratio\":";
    write_json_f32(out, m.token_ratio);
    out += ",\"slice_count\":";
    write_json_u64(out, m.slice_count);
    out += ",\"processing_time_ms\":";
    write_json_u128(out, m.processing_time_ms);
    out += ",\"order_info\":";
    if (m.order_info) {
        out += "{\"context_groups\":";
        write_json_u64(out, m.order_info->context_groups);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"base_timestamp\":";
    if (m.base_timestamp) {
        write_json_string(out, *m.base_timestamp);
    } else {
        out += "null";
    }
    if (m.source_encoding) {
        out += ",\"source_encoding\":";
        write_json_string(out, *m.source_encoding);
    }
    out += '}';
}

std::string write_compression_output(const CompressionOutput& output) {
    std::string out;
    out.reserve(estimated_size(output));
    out += "{\"tokens\":";
    write_tokens_json(out, output.tokens);
    out += ",\"dictionary\":";
    write_dictionary(out, output.dictionary);
    out += ",\"metadata\":";
    write_metadata_json(out, output.metadata);
    out += '}';
    return out;
}

std::optional<std::string> CompressionRecordView::take_sole_text() {
    if (tokens.size() != 1 || tokens.front().kind != Token::Kind::Text) return std::nullopt;
    const std::string_view text = tokens.front().text;
    for (const std::unique_ptr<UnescapedTexts>& texts : unescaped) {
        for (std::string& own : texts->long_texts) {
            if (own.data() != text.data() || own.size() != text.size()) continue;
            std::string taken = std::move(own);
            tokens.clear();
            return taken;
        }
    }
    return std::nullopt;
}

CompressionRecordView read_compression_record(std::string_view json) {
    if (json.size() >= kParallelRecordBytes && ThreadPool::global_thread_count() > 1) {
        if (std::optional<CompressionRecordView> record = read_record_side_by_side(json)) return std::move(*record);
    }
    return read_compression_record_in_order(json);
}

CompressionRecordView read_compression_record_in_order(std::string_view json) {
    JsonReader r(json);
    CompressionRecordView record;
    r.read_record(kOutputShape, [&](std::size_t field) {
        if (field == 0) {
            record.tokens = read_tokens(r, *record.unescaped.emplace_back(std::make_unique<UnescapedTexts>()));
        } else if (field == 1) {
            record.dictionary = read_dictionary(r);
        } else {
            record.metadata = read_metadata(r);
        }
    });
    r.finish();
    return record;
}

CompressionOutput read_compression_output(std::string_view json) {
    CompressionRecordView record = read_compression_record(json);
    CompressionOutput output;
    output.tokens.reserve(record.tokens.size());
    for (const TokenView& token : record.tokens) {
        Token owned;
        owned.kind = token.kind;
        owned.marker_kind = token.marker_kind;
        owned.text = std::string(token.text);
        output.tokens.push_back(std::move(owned));
    }
    output.dictionary = std::move(record.dictionary);
    output.metadata = std::move(record.metadata);
    return output;
}

}  // namespace brevora
