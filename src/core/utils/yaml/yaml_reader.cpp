/*
 * Builds a YamlValue from the events of libfyaml's parser. parse_yaml() feeds each event to
 * DocumentBuilder::on_event() and gives up at the first one refused. Collections being read lie on
 * stack_, innermost last; a finished scalar or collection goes through finish_value() to place(),
 * which puts it into the top frame or makes it the root. Aliases copy finished values from
 * anchors_, and every value built, copies included, counts against one budget set by the text's
 * size.
 */
#include "core/utils/yaml/yaml_reader.hpp"

#include <libfyaml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/utils/utf8.hpp"
#include "core/utils/yaml/yaml_mapping_builder.hpp"
#include "core/utils/yaml/yaml_scalar.hpp"

namespace brevora {

namespace {

// Lets very short texts use aliases too: 10 bytes may build 10 * 10 + 256 = 356 values.
constexpr std::size_t kNodeAllowance = 256;

// The view borrows from the token, so whatever must outlast the event has to be copied.
std::string_view token_text(fy_token* token) {
    if (token == nullptr) return {};
    std::size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text == nullptr ? std::string_view() : std::string_view(text, length);
}

std::string_view tag_part(fy_token* tag, const char* (*part)(fy_token*, std::size_t*)) {
    std::size_t length = 0;
    const char* text = part(tag, &length);
    return text == nullptr ? std::string_view() : std::string_view(text, length);
}

// How a node's tag applies.
struct TagInfo {
    enum class Kind { None, NonSpecific, Core, Custom } kind = Kind::None;
    // Borrowed from the tag token, unlike `custom`. A Frame outlives its start event, so closing a
    // collection reads only `kind` and `custom`.
    std::string_view core_suffix;  // for Core: "str", "int", ...
    std::string custom;            // for Custom: the tag as kept
};

TagInfo read_tag(fy_token* tag) {
    TagInfo info;
    if (tag == nullptr) return info;
    const std::string_view handle = tag_part(tag, fy_tag_token_handle);
    const std::string_view suffix = tag_part(tag, fy_tag_token_suffix);
    if (handle == "!" && suffix.empty()) {
        info.kind = TagInfo::Kind::NonSpecific;
    } else if (handle == "!!" && (suffix == "str" || suffix == "null" || suffix == "bool" || suffix == "int" ||
                                  suffix == "float" || suffix == "seq" || suffix == "map")) {
        info.kind = TagInfo::Kind::Core;
        info.core_suffix = suffix;
    } else if (handle == "!" || handle == "!!") {
        info.kind = TagInfo::Kind::Custom;
        info.custom = std::string(handle) + std::string(suffix);
    } else {
        // A named handle has a meaning only in the document that declares it, so the tag's text is
        // kept in the verbatim form "!<...>".
        info.kind = TagInfo::Kind::Custom;
        info.custom = "!<" + std::string(token_text(tag)) + ">";
    }
    return info;
}

struct ParserDeleter {
    void operator()(fy_parser* parser) const noexcept { fy_parser_destroy(parser); }
};

struct DiagDeleter {
    void operator()(fy_diag* diag) const noexcept { fy_diag_destroy(diag); }
};

void discard_diagnostic(fy_diag*, void*, const char*, std::size_t) {}

// The parser's own messages go nowhere: a text that is not YAML is an answer, not an error.
std::unique_ptr<fy_diag, DiagDeleter> silent_diag() {
    fy_diag_cfg config;
    fy_diag_cfg_default(&config);
    config.fp = nullptr;
    config.output_fn = discard_diagnostic;
    return std::unique_ptr<fy_diag, DiagDeleter>(fy_diag_create(&config));
}

// The value of one collection being read.
struct Frame {
    bool is_mapping = false;
    YamlValue::Sequence items;
    YamlMappingBuilder entries;
    // The key read last, while its value is still to come; it stays here as long as a nested
    // collection is being read as that value.
    std::optional<YamlValue> pending_key;
    // A copy, because the start event is freed long before the collection closes.
    std::string anchor;
    TagInfo tag;
};

class DocumentBuilder {
public:
    explicit DocumentBuilder(std::size_t text_size) : budget_(text_size * kYamlNodesPerByte + kNodeAllowance) {}

    // False when the document must be refused.
    bool on_event(const fy_event& event);
    YamlValue take_root() && { return root_ ? std::move(*root_) : YamlValue(); }

private:
    bool on_scalar(const fy_event_scalar_data& scalar);
    bool on_alias(const fy_event_alias_data& alias);
    bool open(fy_token* anchor, fy_token* tag, bool is_mapping);
    bool close();
    // Applies the tag, remembers the anchor and places the value in its parent.
    bool finish_value(YamlValue value, const TagInfo& tag, std::string_view anchor);
    bool place(YamlValue value);
    bool count(std::size_t nodes) {
        nodes_ += nodes;
        return nodes_ <= budget_;
    }

    std::size_t budget_;
    std::size_t nodes_ = 0;
    std::size_t documents_ = 0;
    std::vector<Frame> stack_;
    std::optional<YamlValue> root_;
    std::unordered_map<std::string, YamlValue> anchors_;
};

bool DocumentBuilder::on_event(const fy_event& event) {
    switch (event.type) {
        case FYET_DOCUMENT_START:
            // The second document start is refused, even if that document is empty.
            return ++documents_ == 1;
        case FYET_SCALAR:
            return on_scalar(event.scalar);
        case FYET_ALIAS:
            return on_alias(event.alias);
        case FYET_SEQUENCE_START:
            return open(event.sequence_start.anchor, event.sequence_start.tag, false);
        case FYET_MAPPING_START:
            return open(event.mapping_start.anchor, event.mapping_start.tag, true);
        case FYET_SEQUENCE_END:
        case FYET_MAPPING_END:
            return close();
        default:
            return true;
    }
}

bool DocumentBuilder::on_scalar(const fy_event_scalar_data& scalar) {
    if (!count(1)) return false;
    const std::string_view text = token_text(scalar.value);
    const TagInfo tag = read_tag(scalar.tag);
    YamlValue value;
    if (tag.kind == TagInfo::Kind::Core) {
        if (tag.core_suffix == "str") {
            value = YamlValue(std::string(text));
        } else if (auto resolved = resolve_core_tagged_scalar(tag.core_suffix, text)) {
            value = std::move(*resolved);
        } else {
            // A core tag whose text does not fit, such as "!!int x", refuses the whole document.
            return false;
        }
    } else if (tag.kind == TagInfo::Kind::NonSpecific || fy_token_scalar_style(scalar.value) != FYSS_PLAIN) {
        value = YamlValue(std::string(text));
    } else {
        // Plain scalars with a custom tag come here too: "!t 12" is resolved like 12, and
        // finish_value() then wraps the result.
        value = resolve_plain_scalar(text);
    }
    return finish_value(std::move(value), tag, token_text(scalar.anchor));
}

bool DocumentBuilder::on_alias(const fy_event_alias_data& alias) {
    const auto found = anchors_.find(std::string(token_text(alias.anchor)));
    // An anchor is stored only when its value is finished, so the alias in "&a [*a]" is unknown
    // and no value can contain itself. The budget is charged before the copy is made, which stops
    // nested aliases from multiplying first.
    if (found == anchors_.end() || !count(found->second.node_count())) return false;
    return place(found->second);
}

bool DocumentBuilder::open(fy_token* anchor, fy_token* tag, bool is_mapping) {
    // 128 collections may be open at once; the 129th is refused.
    if (stack_.size() >= kYamlMaxDepth || !count(1)) return false;
    Frame& frame = stack_.emplace_back();
    frame.is_mapping = is_mapping;
    frame.anchor = std::string(token_text(anchor));
    frame.tag = read_tag(tag);
    return true;
}

bool DocumentBuilder::close() {
    if (stack_.empty()) return false;
    // The frame leaves the stack before its value is finished, because place() takes the top frame
    // as the parent.
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // A key is left over without a value.
    if (frame.is_mapping && frame.pending_key) return false;
    YamlValue value = frame.is_mapping ? YamlValue(std::move(frame.entries).take()) : YamlValue(std::move(frame.items));
    return finish_value(std::move(value), frame.tag, frame.anchor);
}

// The order matters: the tag goes on before the anchor is stored, so an alias brings the tag
// along, and the anchor is stored before the value is moved away. An anchor name used again
// replaces the earlier value for later aliases.
bool DocumentBuilder::finish_value(YamlValue value, const TagInfo& tag, std::string_view anchor) {
    if (tag.kind == TagInfo::Kind::Custom) value = YamlValue::tagged(tag.custom, std::move(value));
    if (!anchor.empty()) anchors_.insert_or_assign(std::string(anchor), value);
    return place(std::move(value));
}

bool DocumentBuilder::place(YamlValue value) {
    if (stack_.empty()) {
        root_ = std::move(value);
        return true;
    }
    Frame& parent = stack_.back();
    if (!parent.is_mapping) {
        parent.items.push_back(std::move(value));
        return true;
    }
    // Values in a mapping alternate between key and value: for "{a: 1}", "a" waits in pending_key
    // until 1 arrives and both are inserted. Any value can be a key, collections included.
    if (!parent.pending_key) {
        parent.pending_key = std::move(value);
        return true;
    }
    YamlValue key = std::move(*parent.pending_key);
    parent.pending_key.reset();
    // False for a repeated key, so "{a: 1, a: 2}" is refused.
    return parent.entries.insert(std::move(key), std::move(value));
}

}  // namespace

std::optional<YamlValue> parse_yaml(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    // Declared before the parser, and so destroyed after it, since the parser's configuration
    // points to it.
    const std::unique_ptr<fy_diag, DiagDeleter> diag = silent_diag();
    if (!diag) return std::nullopt;
    fy_parse_cfg config{};
    config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
    config.diag = diag.get();
    const std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&config));
    // An empty view may hold a null pointer.
    const char* data = text.empty() ? "" : text.data();
    if (!parser || fy_parser_set_string(parser.get(), data, text.size()) != 0) return std::nullopt;
    DocumentBuilder builder(text.size());
    while (fy_event* event = fy_parser_parse(parser.get())) {
        const bool accepted = builder.on_event(*event);
        // Freed before the result is looked at, so that a refused event is released too.
        fy_parser_event_free(parser.get(), event);
        if (!accepted) return std::nullopt;
    }
    // The parser returns null both at the end of the stream and on a syntax error; only this check
    // tells them apart.
    if (fy_parser_get_stream_error(parser.get())) return std::nullopt;
    return std::move(builder).take_root();
}

}  // namespace brevora
