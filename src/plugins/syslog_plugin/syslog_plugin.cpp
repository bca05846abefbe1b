#include "plugins/syslog_plugin/syslog_plugin.hpp"

#include <array>
#include <string>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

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

// The fields of a syslog line; the first test skips only lines the pattern cannot match.
std::optional<SyslogLine> read_syslog_line(std::string_view line, Captures& caps) {
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (line.size() < 3 || !is_ascii_upper(line[0]) || !is_lower(line[1]) || !is_lower(line[2]) ||
        !contains(line, ':')) {
        return std::nullopt;
    }
    if (!kLinePattern->captures_at(line, 0, caps)) return std::nullopt;
    const auto group = [&](std::string_view name) { return caps.name(name).value_or(""); };
    return SyslogLine{group("time"), group("host"), group("proc"), group("pid"), group("msg")};
}

void append_record(std::string& out, const SyslogLine& line, std::string_view host, std::string_view proc) {
    out.append(kRecordTag).append(line.time).append(1, '|').append(host).append(1, '|').append(proc);
    out.append(1, '|').append(line.pid).append(1, '|').append(line.msg).append(1, '\n');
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
        append_record(out, *fields, register_macro_if_managed(manager, fields->host),
                      register_macro_if_managed(manager, fields->proc));
    }
    PluginOutput output;
    output.tokens.push_back(Token::make_text(guard_no_inflation(text, std::move(out))));
    output.plugin_name = kSyslogPluginName;
    return output;
}

// The syslog line of a complete record: its six fields, the host and process name expanded.
std::optional<std::string> restore_syslog_record(std::string_view line, const Dictionary& dictionary) {
    if (!line.starts_with(kRecordTag)) return std::nullopt;
    std::array<std::string_view, 5> fields;  // time, host, proc, pid, msg
    std::string_view rest = line.substr(kRecordTag.size());
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t bar = rest.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        fields[i] = rest.substr(0, bar);
        rest = rest.substr(bar + 1);
    }
    fields[4] = rest;
    const auto& [time, host, proc, pid, msg] = fields;
    std::string out(time);
    out.append(1, ' ').append(expand_text(dictionary, host)).append(1, ' ').append(expand_text(dictionary, proc));
    if (!pid.empty()) out.append(1, '[').append(pid).append(1, ']');
    out.append(": ").append(msg);
    return out;
}

}  // namespace

std::type_index SyslogPlugin::type_id() const { return typeid(SyslogPlugin); }

std::pair<bool, float> SyslogPlugin::can_handle(const Slice& slice) const {
    std::size_t taken = 0;
    std::size_t matches = 0;
    Captures caps;
    for (std::string_view line : lines(slice.text.view())) {
        if (taken == kSampleLines) break;
        ++taken;
        if (read_syslog_line(line, caps)) ++matches;
    }
    if (taken == 0) return {false, 0.0f};
    const float share = static_cast<float>(matches) / static_cast<float>(taken);
    return {share >= kMatchShare, share};
}

PluginOutput SyslogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx.dict_manager);
}

PluginOutput SyslogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx.dict_manager);
}

std::string SyslogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    if (!contains(text, kRecordTag)) return std::string(text);
    return restore_record_lines(text, [&](std::string_view line) { return restore_syslog_record(line, dictionary); });
}

std::vector<std::string_view> SyslogPlugin::chain_plugins() const { return {"smart_path"}; }

std::optional<std::pair<std::string, std::string>> SyslogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    std::string envelope;
    std::string inner;
    bool first = true;
    bool has_inner = false;
    Captures caps;
    for (std::string_view line : lines(text)) {
        if (first) {
            envelope.append(line).append(1, '\n');
            first = false;
            continue;
        }
        if (const std::optional<SyslogLine> fields = read_syslog_line(line, caps)) {
            append_record(envelope, *fields, fields->host, fields->proc);
            continue;
        }
        if (has_inner) inner += '\n';
        inner.append(line);
        has_inner = true;
    }
    if (!has_inner) return std::nullopt;
    return std::pair{std::move(envelope), std::move(inner)};
}

}  // namespace brevora
