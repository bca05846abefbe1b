/*
 * Folds property listings into one text line per path while walking the input once. PendingProps
 * carries the current path, its pairs and the name indentation from line to line, and
 * flush_svn_props turns them into a line at the next heading and once more at the end. Set
 * messages and plain text go out at once, so they come before the PROPS line of the block they
 * stand in.
 */
#include "plugins/vcs_svn_plugin/svn_prop_parser.hpp"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// The properties being collected for the current path.
struct PendingProps {
    std::optional<std::string> target;
    std::vector<std::string> pairs;
    bool last_has_value = false;          // the last pair has its "="
    // Measured afresh for each block, in bytes of leading white space, so a tab counts as one.
    std::optional<std::size_t> name_level;  // the indentation of property names

    // "name: value" as "name=value", a line without ": " (or with an empty name) as a bare name.
    void start_property(std::string_view line) {
        // The blank after the colon matters: in "svn:ignore: *.o" the first ": " is at the second
        // colon, which gives "svn:ignore=*.o".
        const std::size_t colon = line.find(": ");
        const std::string_view name = colon == std::string_view::npos ? line : trim(line.substr(0, colon));
        if (colon == std::string_view::npos || name.empty()) {
            pairs.emplace_back(line);
            last_has_value = false;
            return;
        }
        pairs.push_back(fmt::format("{}={}", name, trim(line.substr(colon + 2))));
        last_has_value = true;
    }

    // Needs at least one pair, since back() of an empty vector is undefined; read_indented checks
    // that first.
    void add_value(std::string_view line) {
        pairs.back() += last_has_value ? ' ' : '=';
        pairs.back() += line;
        last_has_value = true;
    }

    void read_indented(std::string_view raw, std::string_view line) {
        const std::size_t indent = raw.size() - trim_start(raw).size();
        if (!name_level) name_level = indent;
        if (indent <= *name_level || pairs.empty()) {
            start_property(line);
        } else {
            add_value(line);
        }
    }
};

bool is_prop_command(std::string_view line) noexcept {
    return starts_with_ignore_ascii_case(line, "svn propget") || starts_with_ignore_ascii_case(line, "svn proplist") ||
           starts_with_ignore_ascii_case(line, "svn propset");
}

// "property '{name}' set on '{path}'" as "[set {name}] {path}".
bool push_property_set(std::string_view line, VcsLines& out) {
    constexpr std::string_view kProperty = "property '";
    constexpr std::string_view kSetOn = "' set on '";
    if (!line.starts_with(kProperty)) return false;
    const std::string_view rest = line.substr(kProperty.size());
    const std::size_t cut = rest.find(kSetOn);
    if (cut == std::string_view::npos) return false;
    out.push_back(VcsLine::status(fmt::format("set {}", rest.substr(0, cut)),
                                  std::string(trim_end_any(rest.substr(cut + kSetOn.size()), "'"))));
    return true;
}

}  // namespace

std::optional<VcsLines> SvnPropParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    PendingProps props;
    // raw keeps its leading white space, because read_indented measures the indentation that t has
    // lost.
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view t = trim(raw);
        if (t.empty() || is_prop_command(t)) continue;
        if (t.starts_with("Properties on ")) {
            // Runs before target changes, so the pairs gathered so far go to the path they were
            // listed under.
            flush_svn_props(out, props.target, props.pairs);
            props.target = parse_svn_first_quoted_path(t);
            // Without the reset, a block indented deeper than the one before would have its second
            // name read as a value of its first.
            props.name_level.reset();
        } else if (!push_property_set(t, out)) {
            if (white_space_length_at(raw, 0) > 0) {
                props.read_indented(raw, t);
            } else {
                out.push_back(VcsLine::text_line(std::string(t)));
            }
        }
    }
    // No heading follows the last block, so its pairs are written here.
    flush_svn_props(out, props.target, props.pairs);
    return to_doc_if_any(std::move(out));
}

void flush_svn_props(VcsLines& lines, std::optional<std::string>& target, std::vector<std::string>& pairs) {
    if (!target) return;
    const std::string path = std::move(*target);
    target.reset();
    if (pairs.empty()) return;
    std::string joined = "PROPS:" + path + " | ";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) joined += "; ";
        joined += pairs[i];
    }
    pairs.clear();
    lines.push_back(VcsLine::text_line(std::move(joined)));
}

}  // namespace brevora
