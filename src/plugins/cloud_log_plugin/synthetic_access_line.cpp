/*
 * Turns a JSON request object into one line of access-log text. The object is found by JSON
 * pointer, its fields are read through prioritised key lists, its URL is cut to a path, and the
 * parts are joined in a fixed order. No state is kept between calls.
 */
#include "plugins/cloud_log_plugin/synthetic_access_line.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";

}  // namespace

std::optional<std::string> first_object_string(const JsonValue& value, JsonKeys keys) {
    for (const std::string_view key : keys) {
        const JsonValue* member = value.find(key);
        if (member == nullptr) continue;
        // A blank string does not end the search: the next key gets its turn, as it does after a
        // null, an array or an object.
        if (member->is_string()) {
            const std::string_view text = trim(member->as_string());
            if (!text.empty()) return std::string(text);
        } else if (member->is_number() || member->is_bool()) {
            return to_json(*member);
        }
    }
    return std::nullopt;
}

std::string_view normalize_access_path(std::string_view url) {
    const std::string_view trimmed = trim(url);
    if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) return trimmed;
    const std::string_view rest = trimmed.substr(trimmed.find("://") + 3);
    const std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? trimmed : rest.substr(slash);
}

std::optional<std::string> synthesize_http_access_from_path(const JsonValue& value, std::string_view path,
                                                            JsonKeys address_keys, JsonKeys method_keys,
                                                            JsonKeys url_keys, JsonKeys status_keys) {
    const DiagSpan span{kTarget, "synthesize_http_access_from_path", DiagLevel::Trace};
    const JsonValue* node = value.pointer(path);
    if (node == nullptr || !node->is_object()) return std::nullopt;
    std::optional<std::string> method = first_object_string(*node, method_keys);
    if (!method) return std::nullopt;
    const std::optional<std::string> url = first_object_string(*node, url_keys);
    if (!url) return std::nullopt;
    const std::optional<std::string> status = first_object_string(*node, status_keys);
    if (!status) return std::nullopt;
    // Unlike the three fields before it, a missing address does not stop the line.
    const std::optional<std::string> address = first_object_string(*node, address_keys);
    make_ascii_upper(*method);
    // The request object gives no port, so ":0" fills the place that the address:port form needs.
    std::string line = "INFO: ";
    line.append(address ? *address : "-").append(":0 - \"").append(*method).append(1, ' ');
    line.append(normalize_access_path(*url)).append(" HTTP/1.1\" ").append(*status).append(1, ' ');
    line.append(*status == "200" ? "OK" : "ERR");
    return line;
}

}  // namespace brevora
