/*
 * Turns web server log lines into "|"-separated records and such records back into lines. On the
 * way in, a line is tried as an access line, then as an nginx error line, and is copied as it
 * stands when no record is written. With a DictionaryManager, the address, path and agent may
 * become references, which the way back resolves through the token table and the dictionary.
 * Writer and reader rely on the same field order, so the two must change together.
 */
#include "plugins/web_log_plugin/access_line_records.hpp"

#include <optional>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/web_log_plugin/common_layout_line.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::string_view kAccessTag = "$W|A|";
constexpr std::string_view kErrorTag = "$W|E|";

// Whether the record reads back field for field: "|" only in the agent, the last field, and
// no line break anywhere (the address, method, status and bytes can hold neither).
bool reads_back(const CommonLayoutLine& f) {
    const auto has = [](std::string_view field, std::string_view bytes) {
        return field.find_first_of(bytes) != std::string_view::npos;
    };
    // A "|" in the path "/a|b" would put "b" where the status belongs and shift each later field.
    // The agent may hold one because it is the tenth and last piece, which the split leaves whole.
    return !has(f.time, "|\r") && !has(f.path, "|\r") && !has(f.referer, "|\r") && !has(f.ua, "\r");
}

bool append_access_record(std::string& out, const CommonLayoutLine& f, DictionaryManager* manager) {
    if (!reads_back(f)) return false;
    if (manager == nullptr) {
        return append_record(out, kAccessTag, {f.ip, f.time, f.method, f.path, f.status, f.bytes, f.referer, f.ua});
    }
    // The address and agent are registered whole, while the path has its own compaction.
    // restore_access_record mirrors this: it looks up tokens for the first two only and just
    // expands references in the path.
    const std::string ip = manager->register_macro(f.ip);
    const std::string path = compact_path_with_dictionary(*manager, f.path, "|");
    const std::string ua = manager->register_macro(f.ua);
    return append_record(out, kAccessTag, {ip, f.time, f.method, path, f.status, f.bytes, f.referer, ua});
}

bool append_error_record(std::string& out, const Captures& caps) {
    const auto group = [&](std::string_view name) { return caps.name(name).value_or(""); };
    return append_record(out, kErrorTag, {group("time"), group("level"), group("msg")});
}

// A field that may be a token of the dictionary, else with its references expanded.
std::string token_or_expanded(std::string_view field, const TokenDictionary& tokens, const Dictionary& dictionary) {
    // A token's value is returned as it is, with no further expansion.
    if (const std::optional<std::string_view> value = tokens.value_of(field)) return std::string(*value);
    return expand_text(dictionary, field);
}

}  // namespace

std::string access_line_form(const AccessLinePatterns& patterns, std::string_view text, DictionaryManager* manager,
                             CombinedMatches* found) {
    DiagSpan span{kTarget, "access_line_form", DiagLevel::Trace};
    std::string out;
    out.reserve(text.size() + 1);
    Captures caps;
    for (const std::string_view line : lines(text)) {
        bool written = false;
        const CommonLayoutLine* kept = found != nullptr ? found->find(line) : nullptr;
        std::optional<CommonLayoutLine> read;
        if (kept == nullptr && may_be_common_line(line)) read = read_combined_line(patterns, line);
        if (kept != nullptr || read) {
            // An access line refused here is not tried as an error line; it is copied unchanged
            // below.
            written = append_access_record(out, kept != nullptr ? *kept : *read, manager);
        } else if (may_be_nginx_error_line(line) && patterns.nginx_error.captures_at(line, 0, caps)) {
            written = append_error_record(out, caps);
        }
        // This relies on append_record leaving `out` as it was when it returns false; otherwise
        // the line would follow half a record.
        if (!written) out.append(line);
        out += '\n';
    }
    return out;
}

bool restore_access_record(std::string_view line, const TokenDictionary& tokens, const Dictionary& dictionary,
                           std::string& out) {
    // The tag takes two pieces, "$W" and "A", so the fields run from f[2], the address, to f[9],
    // the agent. With fewer pieces, `out` is left untouched.
    const SplitPieces<10> f = split_at_most<10>(line);
    if (f.size() < 10) return false;
    const std::size_t limit = active_expansion_limit();
    const auto put = [&](std::string_view piece) { append_within(out, piece, limit); };
    put(token_or_expanded(f[2], tokens, dictionary));
    // The record holds no identity, user or protocol, so "- -" and "HTTP/1.1" are written for
    // every line.
    put(" - - [");
    put(f[3]);
    put("] \"");
    put(f[4]);
    put(" ");
    put(expand_text(dictionary, f[5]));
    put(" HTTP/1.1\" ");
    put(f[6]);
    put(" ");
    put(f[7]);
    put(" \"");
    put(f[8]);
    put("\" \"");
    put(token_or_expanded(f[9], tokens, dictionary));
    put("\"");
    return true;
}

bool restore_error_record(std::string_view line, std::string& out) {
    const SplitPieces<5> f = split_at_most<5>(line);
    if (f.size() < 5) return false;
    const std::size_t limit = active_expansion_limit();
    // Process and connection numbers are not in the record; the zeros stand in for them and keep
    // the line in the form that the nginx_error pattern matches.
    for (std::string_view piece : {f[2], std::string_view(" ["), f[3], std::string_view("] 0#0: *0 "), f[4]}) {
        append_within(out, piece, limit);
    }
    return true;
}

}  // namespace brevora
