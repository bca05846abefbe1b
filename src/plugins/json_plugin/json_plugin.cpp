#include "plugins/json_plugin/json_plugin.hpp"

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/redaction/rewrite_redaction.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/header_lines.hpp"

namespace brevora {

namespace {

// The trimmed text when it is bracketed as an object or an array, else empty.
std::string_view bracketed(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.size() < 2) return {};
    const char first = trimmed.front();
    const char last = trimmed.back();
    if ((first == '{' && last == '}') || (first == '[' && last == ']')) return trimmed;
    return {};
}

bool is_one_json_value(std::string_view text) {
    try {
        JsonReader reader(text);
        reader.skip_value();
        reader.finish();
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

// The value of a bracketed text, or nothing (also for an empty text).
std::optional<JsonValue> parse_one_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    try {
        return JsonValue::parse(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// "$JSON|", the value as compact JSON and a line feed.
std::string written_document(const JsonValue& value, std::size_t room) {
    std::string written;
    written.reserve(room);
    written.append(kJsonHeader);
    write_json_value(written, value);
    written += '\n';
    return written;
}

}  // namespace

std::type_index JsonPlugin::type_id() const { return typeid(JsonPlugin); }

std::pair<bool, float> JsonPlugin::can_handle(const Slice& slice) const {
    const std::string_view candidate = bracketed(slice.text.view());
    if (candidate.empty() || !is_one_json_value(candidate)) return {false, 0.0f};
    return {true, 1.0f};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"{", "["};
}  // namespace

ClaimLiterals JsonPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

JsonValue JsonPlugin::summarise_json_value(JsonValue value, DictionaryManager* manager) const {
    switch (value.type()) {
        case JsonValue::Type::String:
            if (manager != nullptr && value.as_string().size() > max_string_len) {
                return JsonValue(compact_path_with_dictionary(*manager, value.as_string()));
            }
            return value;
        case JsonValue::Type::Array:
            for (JsonValue& element : value.as_array()) element = summarise_json_value(std::move(element), manager);
            return value;
        case JsonValue::Type::Object: {
            JsonValue::Object summarised;
            for (auto& [key, member] : value.as_object()) {
                std::string new_key = register_keys ? register_macro_if_managed(manager, key) : std::string(key);
                summarised.insert_or_assign(std::move(new_key), summarise_json_value(std::move(member), manager));
            }
            return JsonValue(std::move(summarised));
        }
        default:
            return value;
    }
}

PluginOutput JsonPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    std::optional<JsonValue> value = parse_one_value(bracketed(input));
    if (!value) return single_text_output(std::string(input), kJsonPluginName);
    // The document as this plugin lays it out (escapes decoded, each value right after its name)
    // is redacted before any key or string reaches the dictionary; without a manager the summary
    // is the value itself. The result is kept only when it is no longer than the input.
    if (relaid_text_needs_check(ctx, input)) {
        std::string plain = written_document(*value, input.size());
        if (std::optional<std::string> redacted = redacted_rewrite(ctx, plain)) {
            return single_text_output(std::move(*redacted), kJsonPluginName);
        }
        if (ctx.dict_manager == nullptr) {
            return single_text_output(guard_no_inflation(input, std::move(plain)), kJsonPluginName);
        }
    }
    std::string rewritten =
        written_document(summarise_json_value(std::move(*value), ctx.dict_manager), input.size());
    return single_text_output(guard_no_inflation(input, std::move(rewritten)), kJsonPluginName);
}

PluginOutput JsonPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string JsonPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return restore_headed_documents(text, kJsonHeader, dictionary);
}

bool JsonPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_header_line(text, kJsonHeader);
}

}  // namespace brevora
