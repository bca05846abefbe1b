#include "plugins/syslog_plugin/syslog_plugin.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/ascii_run.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/line_share.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::syslog_plugin::methods";
constexpr std::size_t kSampleLines = 5;
constexpr float kMatchShare = 0.5f;
constexpr std::string_view kRecordTag = "$SYS|";

constinit const LazyRegex kLinePattern{
    R"re(^(?P<time>[A-Z][a-z]{2}\s+\d+\s+\d{2}:\d{2}:\d{2})\s+(?P<host>[a-zA-Z0-9_\-\.]+)\s+(?P<proc>[a-zA-Z0-9_\-\.]+)(?:\[(?P<pid>\d+)\])?:\s+(?P<msg>.*)$)re"};

struct SyslogLine {
    std::string_view time;
    std::string_view host;
    std::string_view proc;
    std::string_view pid;
    std::string_view msg;
};

// The ASCII bytes that the pattern's classes take: \s (tab to carriage return, space), and the
// characters of a host or process name.
bool is_name_char(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '.'; }

enum class LineRead { Fields, NotSyslog, AskPattern };

// Reads a line of ASCII bytes as the pattern does; AskPattern for any other line, whose white
// space and digits the pattern's classes read as Unicode ones. The month's three ASCII letters
// are looked at first: most other lines are told by them, without reading the whole line.
LineRead read_fields(std::string_view line, SyslogLine& out) {
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (line.size() < 3 || !is_ascii_upper(line[0]) || !is_lower(line[1]) || !is_lower(line[2])) {
        return LineRead::NotSyslog;
    }
    if (!is_ascii_text(line)) return LineRead::AskPattern;
    const std::size_t n = line.size();
    std::size_t i = 0;
    const auto run = [&](bool (*take)(char) noexcept) {
        const std::size_t start = i;
        while (i < n && take(line[i])) ++i;
        return line.substr(start, i - start);
    };
    const auto two_digits = [&] {
        if (i + 2 > n || !is_ascii_digit(line[i]) || !is_ascii_digit(line[i + 1])) return false;
        i += 2;
        return true;
    };
    i = 3;
    if (run(is_ascii_white_space).empty() || run(is_ascii_digit).empty() || run(is_ascii_white_space).empty()) {
        return LineRead::NotSyslog;
    }
    for (int part = 0; part < 3; ++part) {
        if (part > 0 && (i == n || line[i++] != ':')) return LineRead::NotSyslog;
        if (!two_digits()) return LineRead::NotSyslog;
    }
    out.time = line.substr(0, i);
    if (run(is_ascii_white_space).empty() || (out.host = run(is_name_char)).empty() || run(is_ascii_white_space).empty() ||
        (out.proc = run(is_name_char)).empty()) {
        return LineRead::NotSyslog;
    }
    out.pid = {};
    if (i < n && line[i] == '[') {
        ++i;
        out.pid = run(is_ascii_digit);
        if (out.pid.empty() || i == n || line[i++] != ']') return LineRead::NotSyslog;
    }
    if (i == n || line[i++] != ':' || run(is_ascii_white_space).empty()) return LineRead::NotSyslog;
    out.msg = line.substr(i);
    return out.msg.find('\n') == std::string_view::npos ? LineRead::Fields : LineRead::AskPattern;
}

// The fields of a syslog line.
std::optional<SyslogLine> read_syslog_line(std::string_view line, Captures& caps) {
    SyslogLine fields;
    switch (read_fields(line, fields)) {
        case LineRead::Fields: return fields;
        case LineRead::NotSyslog: return std::nullopt;
        case LineRead::AskPattern: break;
    }
    if (!kLinePattern->captures_at(line, 0, caps)) return std::nullopt;
    const auto group = [&](std::string_view name) { return caps.name(name).value_or(""); };
    return SyslogLine{group("time"), group("host"), group("proc"), group("pid"), group("msg")};
}

bool is_syslog_line(std::string_view line) {
    SyslogLine fields;
    switch (read_fields(line, fields)) {
        case LineRead::Fields: return true;
        case LineRead::NotSyslog: return false;
        case LineRead::AskPattern: break;
    }
    return kLinePattern->is_match(line);
}

// The record of a syslog line and its line feed; false (nothing written) for a line whose
// message would not read back as one record line.
bool append_syslog_record(std::string& out, const SyslogLine& line, std::string_view host, std::string_view proc) {
    if (!append_record(out, kRecordTag, {line.time, host, proc, line.pid, line.msg})) return false;
    out += '\n';
    return true;
}

PluginOutput compact_slice(const Slice& slice, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    std::string out;
    out.reserve(text.size() + 1);
    Captures caps;
    for (std::string_view line : lines(text)) {
        const std::optional<SyslogLine> fields = read_syslog_line(line, caps);
        if (!fields) {
            out.append(line).append(1, '\n');
            continue;
        }
        // The host is registered before the process, so that a new host takes the lower number.
        const std::string host = register_macro_if_managed(manager, fields->host);
        const std::string proc = register_macro_if_managed(manager, fields->proc);
        if (!append_syslog_record(out, *fields, host, proc)) out.append(line).append(1, '\n');
    }
    PluginOutput output;
    output.tokens.push_back(Token::make_text(guard_no_inflation(text, std::move(out))));
    output.plugin_name = kSyslogPluginName;
    return output;
}

// The syslog line of a complete record (six fields), host and process name expanded; the
// restored text is held to the thread's expansion limit.
bool restore_syslog_record(std::string_view line, const Dictionary& dictionary, std::string& out) {
    const SplitPieces<6> fields = split_at_most<6>(line);
    if (fields.size() < 6) return false;
    const std::size_t limit = active_expansion_limit();
    append_within(out, fields[1], limit);
    append_within(out, " ", limit);
    append_within(out, expand_text(dictionary, fields[2]), limit);
    append_within(out, " ", limit);
    append_within(out, expand_text(dictionary, fields[3]), limit);
    if (!fields[4].empty()) {
        append_within(out, "[", limit);
        append_within(out, fields[4], limit);
        append_within(out, "]", limit);
    }
    append_within(out, ": ", limit);
    append_within(out, fields[5], limit);
    return true;
}

}  // namespace

std::type_index SyslogPlugin::type_id() const { return typeid(SyslogPlugin); }

std::pair<bool, float> SyslogPlugin::can_handle(const Slice& slice) const {
    return claim_by_line_share(lines(slice), kSampleLines, kMatchShare, is_syslog_line);
}

namespace {
constexpr std::string_view kClaimLiterals[] = {":"};
}  // namespace

ClaimLiterals SyslogPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput SyslogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx.dict_manager);
}

PluginOutput SyslogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx.dict_manager);
}

std::string SyslogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return rewrite_record_lines(text, kRecordTag, [&](std::string_view line, std::string& out) {
        return restore_syslog_record(line, dictionary, out);
    });
}

bool SyslogPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_record_line(text, kRecordTag);
}

std::vector<std::string_view> SyslogPlugin::chain_plugins() const { return {"smart_path"}; }

std::optional<std::pair<std::string, std::string>> SyslogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    // The envelope is the first line and the syslog lines right after it, those as records;
    // the inner document is every line from the first other one on, so that each line keeps
    // its place, and it ends in "\n" where the text does.
    std::string envelope;
    std::string inner;
    bool first = true;
    bool in_envelope = true;
    Captures caps;
    for (const std::string_view line : lines(text)) {
        if (first) {
            envelope.append(line).append(1, '\n');
            first = false;
            continue;
        }
        if (in_envelope) {
            const std::optional<SyslogLine> fields = read_syslog_line(line, caps);
            if (fields && append_syslog_record(envelope, *fields, fields->host, fields->proc)) continue;
            in_envelope = false;
        } else {
            inner += '\n';
        }
        inner.append(line);
    }
    if (in_envelope) return std::nullopt;  // nothing beside the envelope
    if (text.ends_with('\n')) inner += '\n';
    return std::pair{std::move(envelope), std::move(inner)};
}

}  // namespace brevora
