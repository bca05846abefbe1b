#include "plugins/db_log_plugin/db_log_plugin.hpp"

#include <array>
#include <string>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/db_log_plugin/db_line_records.hpp"
#include "plugins/plugin_common/line_share.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::db_log_plugin::methods";
constexpr std::size_t kSampleLines = 10;
constexpr float kMatchShare = 0.3f;

// "[TAG] a b: c" for a record that begins with one of the restored tags and "|".
bool restore_db_record(std::string_view line, std::string& out) {
    constexpr std::array<std::string_view, 4> kTags = {"!PG|", "PG|", "!MY|", "MY|"};
    for (std::string_view tag : kTags) {
        if (!line.starts_with(tag)) continue;
        const SplitPieces<3> parts = split_at_most<3>(line.substr(tag.size()));
        const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
        out.append(1, '[').append(tag.substr(0, tag.size() - 1)).append("] ").append(part(0)).append(1, ' ');
        out.append(part(1)).append(": ").append(part(2));
        return true;
    }
    return false;
}

// Whether the text may hold a record: every restored tag ends in "PG|" or "MY|".
bool holds_db_records(std::string_view text) {
    // One search for the bar, which is rarer than either letter.
    for (std::size_t bar = text.find('|', 2); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
        const std::string_view tag = text.substr(bar - 2, 2);
        if (tag == "PG" || tag == "MY") return true;
    }
    return false;
}

PluginOutput compact_slice(const Slice& slice) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    std::string out;
    out.reserve(text.size() + 1);
    for (std::string_view line : lines(text)) {
        if (const std::optional<std::string> record = compact_db_line(line)) {
            out.append(*record);
        } else {
            out.append(line);
        }
        out += '\n';
    }
    PluginOutput output;
    output.tokens.push_back(Token::make_text(guard_no_inflation(text, std::move(out))));
    output.plugin_name = kDbLogPluginName;
    return output;
}

}  // namespace

std::type_index DbLogPlugin::type_id() const { return typeid(DbLogPlugin); }

std::pair<bool, float> DbLogPlugin::can_handle(const Slice& slice) const {
    return claim_by_line_share(lines(slice), kSampleLines, kMatchShare, is_db_line);
}

namespace {

// A claim needs a line with a record, and each kind of line holds one of these: the "-" of the
// date a PostgreSQL or MySQL line opens with, the "{" of a MongoDB JSON line, the "\"ctx\"" of
// a MongoDB text line, and the ":" and capital role letter after a Redis line's process number.
constexpr std::string_view kRoleLetters = ":A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:P:Q:R:S:T:U:V:W:X:Y:Z";
constexpr std::array<std::string_view, 29> kClaimLiterals = [] {
    std::array<std::string_view, 29> literals{"-", "{", "\"ctx\""};
    for (std::size_t i = 0; i < 26; ++i) literals[3 + i] = kRoleLetters.substr(2 * i, 2);
    return literals;
}();

}  // namespace

ClaimLiterals DbLogPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput DbLogPlugin::compress(const Slice& slice, PluginCallContext&) const { return compact_slice(slice); }

PluginOutput DbLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext&) const {
    return compact_slice(slice);
}

std::string DbLogPlugin::decompress(std::string_view text, const Dictionary&) const {
    if (!holds_db_records(text)) return std::string(text);
    // Every line that holds a "|" is offered; restore_db_record takes only its own records.
    return rewrite_record_lines(text, "|", restore_db_record, RecordTagAt::Anywhere);
}

bool DbLogPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_db_records(text);
}

std::vector<std::string_view> DbLogPlugin::chain_plugins() const { return {"smart_path"}; }

}  // namespace brevora
