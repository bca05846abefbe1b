/*
 * Turns one compression into a single line of JSON and appends that line to a log file. The
 * redaction rules are loaded first, then the whole record is built in memory, and only a finished
 * record reaches the file system. The input, the source path, the token list and most attribution
 * values pass through the rules, while plugin names, counts and metadata are written as they
 * stand. Failures travel back as text instead of exceptions where the code foresees them: bad JSON
 * after redaction, and errors from creating directories, opening, writing or closing.
 */
#include "core/compression_pipeline/compression_event_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/compression_pipeline/token_accounting.hpp"
#include "core/plugin_config_loader/config_files.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/md5.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// An absent text becomes null, which a reader can tell from a present but empty one, written as
// "".
void write_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        write_json_string(out, *text);
    } else {
        out += "null";
    }
}

// A caller's text redacted for the record. Bytes that are not UTF-8 become U+FFFD first, so
// that the record is valid UTF-8 whatever a C++ caller hands in.
std::string redacted(const RedactionRules& rules, std::string_view text) {
    // The repair comes before the rules, so they search the same text that the record will hold.
    if (is_valid_utf8(text)) return redact_text(rules, text);
    return redact_text(rules, to_utf8_lossy(text));
}

// The token list as the output record writes it, redacted as plain text and read back.
std::optional<JsonValue> redacted_tokens(const RedactionRules& rules, const std::vector<Token>& tokens,
                                         std::string& failure) {
    // The rules see the serialized list, not one token at a time, so a match may also run across
    // JSON syntax. If a replacement swallows a closing quote, for example, the text is no longer
    // JSON, and the parse below finds that out before the list enters a record.
    std::string json;
    write_tokens_json(json, tokens);
    try {
        return JsonValue::parse(redacted(rules, json));
    } catch (const JsonError& error) {
        // Only a JSON error becomes a failure text; any other exception passes on to the caller.
        failure = error.what();
        return std::nullopt;
    }
}

// The metadata of the output, its sizes and ratios counted again from the tokens.
CompressionMetadata event_metadata(const CompressionOutput& output, std::uint64_t input_bytes) {
    // A copy is changed, so the caller's output keeps its own metadata.
    CompressionMetadata meta = output.metadata;
    // These are the tokens before redaction: the sizes describe the real output, not the redacted
    // list written beside it.
    account_tokens(meta, output.tokens, input_bytes);
    meta.source_encoding.reset();
    return meta;
}

void write_attribution(std::string& out, const RedactionRules& rules, const EventAttribution& a) {
    // The table points into the caller's attribution instead of copying its texts; the addresses
    // also serve to recognise a member below.
    const std::pair<std::string_view, const std::optional<std::string>*> members[] = {
        {"client_app", &a.client_app},         {"gateway_kind", &a.gateway_kind},
        {"endpoint_class", &a.endpoint_class}, {"model_family", &a.model_family},
        {"requested_model", &a.requested_model}, {"resolved_model", &a.resolved_model},
        {"provider_id_hash", &a.provider_id_hash}, {"config_fingerprint", &a.config_fingerprint},
        {"ruleset_revision", &a.ruleset_revision}, {"reviewer_model_id", &a.reviewer_model_id},
    };
    out += '{';
    for (const auto& [name, value] : members) {
        // The names are distinct, so only the first member goes without a comma.
        if (name != members[0].first) out += ',';
        write_json_key(out, name);
        if (!*value) {
            // Absent values keep their key, so each record has the same members in the same order.
            out += "null";
        } else if (value == &a.provider_id_hash) {
            // This member, recognised by its address, is fingerprinted instead of redacted: equal
            // values stay comparable between records without the given text being shown.
            write_json_string(out, md5_fingerprint(**value));
        } else {
            write_json_string(out, redacted(rules, **value));
        }
    }
    out += '}';
}

void write_plugin_chain(std::string& out, const std::vector<PluginChainEntry>& chain) {
    out += '[';
    for (const PluginChainEntry& entry : chain) {
        // The address marks the first element, which works only while the loop variable is a
        // reference; a copy would put a comma before the first entry too.
        if (&entry != chain.data()) out += ',';
        out += '{';
        write_json_key(out, "plugin_id");
        write_json_string(out, entry.plugin_id);
        out += ',';
        write_json_key(out, "priority");
        write_json_u64(out, entry.priority);
        out += '}';
    }
    out += ']';
}

void write_plugin_effects(std::string& out, const std::vector<PluginEffect>& effects) {
    out += '[';
    for (const PluginEffect& effect : effects) {
        if (&effect != effects.data()) out += ',';
        out += '{';
        write_json_key(out, "plugin_id");
        write_json_string(out, effect.plugin_id);
        // The plugin's name is already written, so each count can start with a comma.
        const std::pair<std::string_view, std::uint64_t> counts[] = {
            {"priority", effect.priority},
            {"invocation_count", effect.invocation_count},
            {"input_bytes", effect.input_bytes},
            {"output_estimated_bytes", effect.output_estimated_bytes},
        };
        for (const auto& [name, value] : counts) {
            out += ',';
            write_json_key(out, name);
            write_json_u64(out, value);
        }
        out += ',';
        write_json_key(out, "changed");
        out += effect.changed ? "true" : "false";
        out += '}';
    }
    out += ']';
}

void write_fallback_counts(std::string& out, const std::vector<std::pair<std::string, std::uint64_t>>& counts) {
    out += '{';
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) out += ',';
        write_json_key(out, counts[i].first);
        write_json_u64(out, counts[i].second);
    }
    out += '}';
}

// The error number is a parameter because later calls may change errno; callers hand it over right
// after the call that failed.
std::string errno_text(int error) { return os_error_text(std::error_code(error, std::system_category())); }

// Writes all of `bytes` to `fd`, resuming after interruptions and short writes.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // An interrupted write has written nothing, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno_text(errno);
        }
        // After a short write only the rest remains: with 4 of 10 bytes taken, the next round
        // offers the last 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

}  // namespace

std::string md5_fingerprint(std::string_view text) { return "md5:" + md5_hex(text); }

// A chain of "a" with priority 5 and "b" with priority 3 gives "a@5|b@3". The order counts, so the
// same plugins in another order give another text and another fingerprint. An empty chain gives an
// empty text.
std::string plugin_chain_text(const std::vector<PluginChainEntry>& chain) {
    std::string text;
    for (const PluginChainEntry& entry : chain) {
        if (!text.empty()) text += '|';
        text += entry.plugin_id;
        text += '@';
        text += std::to_string(entry.priority);
    }
    return text;
}

float event_coverage(const std::vector<PluginEffect>& effects, std::uint64_t input_bytes) {
    // Returning here keeps the division below from being 0 / 0.
    if (input_bytes == 0) return 0.0f;
    std::uint64_t changed = 0;
    for (const PluginEffect& effect : effects) {
        if (effect.changed && effect.plugin_id != "generic_text") changed += effect.input_bytes;
    }
    // Several effects may count the same bytes, so the sum is capped: 800 and 400 changed bytes of
    // a 1000-byte input give 1.0, not 1.2. With 300 from one plugin and 500 from "generic_text",
    // the result is 0.3.
    return static_cast<float>(std::min(changed, input_bytes)) / static_cast<float>(input_bytes);
}

std::optional<std::string> compression_event_record(const RedactionRules& rules,
                                                    const std::optional<std::filesystem::path>& source_path,
                                                    std::string_view input, const CompressionOutput& output,
                                                    const EventAttribution& attribution,
                                                    const CompressionEventRun& run, std::string& failure) {
    // The tokens come first because they alone can make the record fail, and `failure` is then
    // already set.
    std::optional<JsonValue> tokens = redacted_tokens(rules, output.tokens, failure);
    if (!tokens) return std::nullopt;
    std::string out;
    // A guess at the size, as the text appears both as input and within the tokens; a longer
    // record still grows as needed.
    out.reserve(2 * input.size() + 1024);
    out += '{';
    write_json_key(out, "schema_version");
    write_json_u64(out, kEventSchemaVersion);
    out += ",\"event\":\"compression\",";
    write_json_key(out, "source_kind");
    write_json_string(out, source_path ? "file" : "text");
    out += ',';
    write_json_key(out, "source_path_redacted");
    write_optional_string(out, source_path ? std::optional(redact_text(rules, path_display(*source_path)))
                                           : std::nullopt);
    out += ',';
    write_json_key(out, "input_bytes");
    // The length of the input as given, which may differ from that of the redacted text after it.
    write_json_u64(out, input.size());
    out += ',';
    write_json_key(out, "input_redacted");
    write_json_string(out, redacted(rules, input));
    out += ',';
    write_json_key(out, "compressed_tokens");
    write_json_value(out, *tokens);
    out += ',';
    write_json_key(out, "compression_metadata");
    write_metadata_json(out, event_metadata(output, input.size()));
    out += ',';
    write_json_key(out, "attribution");
    write_attribution(out, rules, attribution);
    out += ',';
    write_json_key(out, "plugin_chain");
    write_plugin_chain(out, run.plugin_chain);
    out += ',';
    write_json_key(out, "plugin_chain_fingerprint");
    write_json_string(out, md5_fingerprint(plugin_chain_text(run.plugin_chain)));
    out += ',';
    write_json_key(out, "plugin_effects");
    write_plugin_effects(out, run.plugin_effects);
    out += ',';
    write_json_key(out, "plugin_fallback");
    write_fallback_counts(out, run.plugin_fallback);
    out += ',';
    write_json_key(out, "ansi_strip_bytes_removed");
    write_json_u64(out, run.ansi_strip_bytes_removed);
    out += ',';
    write_json_key(out, "coverage");
    write_json_f32(out, event_coverage(run.plugin_effects, input.size()));
    // JSON strings hold no raw line feed, so this one ends the record and a reader can split the
    // log by lines.
    out += "}\n";
    return out;
}

std::optional<std::string> append_event_record(const std::filesystem::path& path, std::string_view record) {
    // A bare file name has an empty parent, and there is no directory to create.
    if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return os_error_text(error);
    }
    // One write to a file opened for appending: concurrent writers never interleave records.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno_text(errno);
    std::optional<std::string> failure = write_all(fd, record);
    // The close stands first in the condition so that the descriptor is released even after a
    // failed write. Its own error is reported only when the write succeeded, so the first cause is
    // kept.
    if (::close(fd) != 0 && !failure) failure = errno_text(errno);
    return failure;
}

std::optional<std::string> write_compression_event(const std::filesystem::path& path,
                                                   const std::optional<std::filesystem::path>& source_path,
                                                   std::string_view input, const CompressionOutput& output,
                                                   const EventAttribution& attribution,
                                                   const CompressionEventRun& run) {
    const RedactionRules rules(load_user_redaction_rules());
    std::string failure;
    const std::optional<std::string> record =
        compression_event_record(rules, source_path, input, output, attribution, run, failure);
    // Returning before the append means a record that could not be built creates neither
    // directories nor a file.
    if (!record) return failure;
    return append_event_record(path, *record);
}

}  // namespace brevora
