#include "plugins/yaml_plugin/yaml_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/claim_memo.hpp"
#include "core/redaction/rewrite_redaction.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/yaml/yaml_mapping_builder.hpp"
#include "core/utils/yaml/yaml_reader.hpp"
#include "core/utils/yaml/yaml_writer.hpp"
#include "plugins/log_fields_common/error_mentions.hpp"
#include "plugins/plugin_common/header_lines.hpp"
#include "plugins/yaml_plugin/yaml_document_shape.hpp"

namespace brevora {

namespace {

constexpr std::size_t kDetectLines = 20;
constexpr std::size_t kMinKeyLines = 4;
constexpr float kConfidence = 0.85f;


// Whether the byte at `at` of a line ends a YAML indicator: a blank, a tab or the line end.
bool ends_indicator(std::string_view line, std::size_t at) {
    return at >= line.size() || line[at] == ' ' || line[at] == '\t' || line[at] == '\r';
}

// A line in one of YAML's own forms: a sequence item ("-" alone or "- " and the item), a
// document marker ("---"), or "key:" with a blank, a tab or the line end after the colon (not
// "-rw-r--r--", "--option" or "http://host"). A key of digits alone is the ordinal of a frame
// or an entry ("   3: core::result::unwrap_failed" of a Rust backtrace), not a line of its own.
bool is_yaml_line(std::string_view line) {
    const std::string_view rest = trim_start(line);
    if (rest.starts_with('-')) {
        if (ends_indicator(rest, 1)) return true;
        if (rest.starts_with("---") && trim(rest.substr(3)).empty()) return true;
    }
    if (rest.empty() || !(is_ascii_alphanumeric(rest.front()) || rest.front() == '_' || rest.front() == '-') ||
        !contains(rest, ':')) {
        return false;
    }
    const std::optional<std::size_t> key_end = key_colon_end(rest);
    return key_end && ends_indicator(rest, *key_end) &&
           !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(rest.find(':')),
                        [](char c) { return is_ascii_digit(c) || c == ' ' || c == '\t'; });
}

bool has_yaml_lines(const LineRange& text_lines) {
    std::size_t seen = 0;
    std::size_t counted = 0;
    for (std::string_view line : text_lines) {
        if (seen++ == kDetectLines) break;
        if (is_yaml_line(line) && ++counted == kMinKeyLines) return true;
    }
    return false;
}

// The document of a text that is one whole YAML document of data: it begins and ends outside
// any structure (a slice cut from inside a docstring or a test report's diagnostics, or before
// a key's value, is a part whose rest lies elsewhere), it is no listing aligned for reading, it
// is a mapping or a sequence (a document of one plain scalar is prose or a listing that happens
// to parse), it holds a sequence, a nested collection or a tag (a mapping of scalars alone is as
// much a tool's "name: value" lines), and it is no list of prose. `text_lines` are the text's lines. A text that opens
// with a plain scalar holds no mapping or sequence, so it is not parsed.
std::optional<YamlValue> whole_document(std::string_view text, const LineRange& text_lines) {
    if (begins_inside_structure(text_lines) || ends_before_its_value(text) || opens_with_plain_scalar(text)) {
        return std::nullopt;
    }
    std::optional<YamlValue> value = parse_yaml(text);
    if (!value || (value->type() != YamlValue::Type::Mapping && value->type() != YamlValue::Type::Sequence) ||
        is_flat_mapping(*value) || is_aligned_listing(text_lines) || is_prose_list(*value)) {
        return std::nullopt;
    }
    return value;
}

// Whether a string of the value, a key or its content, names an error.
bool mentions_error(const YamlValue& value) {
    switch (value.type()) {
        case YamlValue::Type::String:
            return record_mentions_error(value.as_string());
        case YamlValue::Type::Sequence:
            return std::any_of(value.as_sequence().begin(), value.as_sequence().end(),
                               [](const YamlValue& item) { return mentions_error(item); });
        case YamlValue::Type::Mapping:
            return std::any_of(value.as_mapping().begin(), value.as_mapping().end(), [](const auto& entry) {
                return mentions_error(entry.first) || mentions_error(entry.second);
            });
        case YamlValue::Type::Tagged:
            return mentions_error(*value.as_tagged().value);
        default:
            return false;
    }
}

YamlValue truncation_line(std::size_t left_out) {
    return YamlValue(fmt::format("... {} more elements truncated ...", left_out));
}

}  // namespace

std::type_index YamlPlugin::type_id() const { return typeid(YamlPlugin); }

std::pair<bool, float> YamlPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    std::optional<YamlValue> document;
    if (has_yaml_lines(lines(slice))) document = whole_document(text, lines(slice));
    if (!document) {
        ClaimMemo::forget(*this);
        return {false, kConfidence};
    }
    // The dispatch that asked may hand the same slice to compress, which reads the same document.
    ClaimMemo::keep(*this, text, std::move(*document));
    return {true, kConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"-", ":"};
}  // namespace

ClaimLiterals YamlPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

YamlValue YamlPlugin::summarise_structured_value(YamlValue value, DictionaryManager* manager,
                                                 std::size_t depth) const {
    if (depth > max_depth) return YamlValue(std::string(kYamlDepthMarker));
    switch (value.type()) {
        case YamlValue::Type::String:
            if (manager != nullptr && value.as_string().size() > max_string_len) {
                return YamlValue(compact_path_with_dictionary(*manager, value.as_string()));
            }
            return value;
        case YamlValue::Type::Sequence:
            return YamlValue(summarise_sequence(std::move(value.as_sequence()), manager, depth));
        case YamlValue::Type::Mapping: {
            YamlMappingBuilder entries;
            for (auto& [key, entry] : value.as_mapping()) {
                const YamlValue& inner = key.untagged();
                YamlValue new_key = register_keys && inner.is_string()
                                        ? YamlValue(register_macro_if_managed(manager, inner.as_string()))
                                        : std::move(key);
                entries.insert_or_assign(std::move(new_key), summarise_structured_value(std::move(entry), manager, depth + 1));
            }
            return YamlValue(std::move(entries).take());
        }
        default:
            return value;
    }
}

YamlValue::Sequence YamlPlugin::summarise_sequence(YamlValue::Sequence items, DictionaryManager* manager,
                                                   std::size_t depth) const {
    if (items.size() <= max_items) {
        for (YamlValue& item : items) item = summarise_structured_value(std::move(item), manager, depth + 1);
        return items;
    }
    YamlValue::Sequence kept;
    std::size_t left_out = 0;  // items since the last one kept
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index >= max_items && !mentions_error(items[index])) {
            ++left_out;
            continue;
        }
        if (left_out > 0) kept.push_back(truncation_line(left_out));
        left_out = 0;
        kept.push_back(summarise_structured_value(std::move(items[index]), manager, depth + 1));
    }
    if (left_out > 0) kept.push_back(truncation_line(left_out));
    return kept;
}

PluginOutput YamlPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    std::optional<YamlValue> value = ClaimMemo::take<YamlValue>(*this, input);
    if (!value) value = whole_document(input, lines(slice));
    if (!value) return single_text_output(std::string(input), kYamlPluginName);
    if (relaid_text_needs_check(ctx, input)) {
        // Decoded escapes and the writer's own quoting are checked before any key or string
        // reaches the dictionary.
        std::string plain(kYamlHeader);
        plain += write_yaml(summarise_structured_value(
            ctx.dict_manager == nullptr ? std::move(*value) : YamlValue(*value), nullptr, 0));
        if (std::optional<std::string> redacted = redacted_rewrite(ctx, plain)) {
            return single_text_output(std::move(*redacted), kYamlPluginName);
        }
        if (ctx.dict_manager == nullptr) {
            return single_text_output(guard_no_inflation(input, std::move(plain)), kYamlPluginName);
        }
    }
    std::string rewritten(kYamlHeader);
    rewritten += write_yaml(summarise_structured_value(std::move(*value), ctx.dict_manager, 0));
    return single_text_output(guard_no_inflation(input, std::move(rewritten)), kYamlPluginName);
}

PluginOutput YamlPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string YamlPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return restore_headed_documents(text, kYamlHeader, dictionary);
}

bool YamlPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_header_line(text, kYamlHeader);
}

std::string YamlPlugin::normalize(std::string_view text) const {
    if (std::optional<YamlValue> value = parse_yaml(text)) return write_yaml(*value);
    return std::string(text);
}

}  // namespace brevora
