/*
 * Turns the text of an az command into a shorter one along one of three paths: short text goes
 * back as it is, a command found in kRenderers goes to its own function, and the rest passes
 * through a generic line filter. JSON bodies are first joined into one string, so that a field or
 * object spread over several lines can be searched as a whole, and their failure lines are
 * collected apart because the record does not carry them. The other renderers decide each trimmed
 * line on its own, so the order of their tests matters. Parsed keys, values and objects are views,
 * so the text they came from must outlive them.
 */
#include "plugins/vcs_hosting_plugin/az_output.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/gh_renderers.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_az_plugin::methods";

// Read only by the generic filter. compact_az_repos_show and az_repository_record spell out their
// own tags, so a tag changed here must be changed there as well.
constexpr std::array<FieldTag, 5> kFieldTags = {{
    {"id", "ID"}, {"name", "REPO"}, {"project", "PRJ"}, {"syncstatus", "SS"}, {"defaultbranch", "BR"},
}};

constexpr std::array<CommandRenderer, 4> kRenderers = {{
    {"az", "repos", "list", compact_az_repos_list},
    {"az", "repos", "show", compact_az_repos_show},
    {"az", "repos", "create", compact_az_repos_create},
    {"az", "repos", "delete", compact_az_repos_delete},
}};

// Asked by the generic filter only; both forms of "az repos show" take their URL from the remote
// URL alone.
bool is_url_key(std::string_view key) noexcept {
    return eq_ignore_ascii_case(key, "weburl") || eq_ignore_ascii_case(key, "remoteurl");
}

bool is_lone_bracket(std::string_view line) noexcept {
    return line == "[" || line == "]" || line == "{" || line == "}";
}

// The lines after a listing's first line, trimmed, joined with one blank (empty, "[" and
// "]" lines left out), and those of them that report a failure.
struct AzBody {
    std::string text;
    std::vector<std::string> failures;
};

AzBody read_az_body(LineRange::iterator line, LineRange::iterator end) {
    AzBody body;
    for (; line != end; ++line) {
        const std::string_view t = trim(*line);
        // Lone "{" and "}" lines stay, unlike in is_lone_bracket, because project_name needs the
        // braces to find where its object ends. The lines "[", "{", "\"id\": \"1\"", "}", "]"
        // become "{ \"id\": \"1\" }".
        if (t.empty() || t == "[" || t == "]") continue;
        if (!body.text.empty()) body.text += ' ';
        body.text += t;
        // A failure line goes into the joined text too; this list is what lets the caller write it
        // after the record.
        add_failure_line(body.failures, t);
    }
    return body;
}

// The object that begins at the "{" of `text`, up to the "}" that closes it (nested braces
// counted, quotes not read); the "{" alone when it never closes.
std::string_view balanced_object(std::string_view text) noexcept {
    // `text` must begin with "{": the depth is unsigned, and a "}" met first would wrap it below
    // zero. For {"a":{"b":1}} x the depth runs 1, 2, 1, 0 and the first 13 characters are
    // returned.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            return text.substr(0, i + 1);
        }
    }
    return text.substr(0, 1);
}

// The name in the first "project" object of the body.
std::optional<std::string_view> project_name(std::string_view body) {
    constexpr std::string_view kProject = "\"project\"";
    const std::size_t found = body.find(kProject);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = trim_start(trim_start_any(body.substr(found + kProject.size()), ":"));
    if (!rest.starts_with('{')) return std::nullopt;
    // The search is confined to the project's own object, so a project without a name gives none
    // instead of picking up a name that stands after it.
    return extract_az_json_field(balanced_object(rest), "name");
}

// "PRJ:{} REPO:{} ID:{} BR:{}" of the fields the body holds; empty when it holds none.
std::string az_repository_record(std::string_view body) {
    std::vector<std::string> fields;
    const auto add = [&](std::string_view tag, std::optional<std::string_view> value) {
        // A missing field leaves out its tag as well, so the record never holds a bare "ID:".
        if (value) fields.push_back(std::string(tag) + std::string(*value));
    };
    add("PRJ:", project_name(body));
    add("REPO:", extract_az_json_field(body, "name"));
    add("ID:", extract_az_json_field(body, "id"));
    add("BR:", extract_az_json_field(body, "defaultBranch"));
    return join_texts(fields, " ");
}

std::string compact_az_lines(std::string_view text) {
    OutputLines out(text.size());
    FirstEchoedLine echo("az ");
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (echo.write_if_first(out, t)) return;
        if (is_lone_bracket(t)) return;
        const std::string_view s = strip_check_marks(t);
        if (starts_with_ignore_ascii_case(s, "repository created") || starts_with_ignore_ascii_case(s, "repository deleted")) {
            return;
        }
        // Tested before the key split, since a failure line with a colon would otherwise be
        // written as an ordinary field.
        if (std::optional<std::string> marked = mark_failure_line(s)) {
            out.add(*marked);
            return;
        }
        const std::optional<KeyValue> field = split_key_value(s);
        // A line without a key, or a key with nothing after it, is kept untagged.
        if (!field || field->value.empty()) {
            out.add(s);
        } else if (is_url_key(field->key)) {
            out.line().append("URL:").append(abbreviate_az_url(field->value));
        } else {
            append_tagged_field(out.line(), kFieldTags, field->key, field->value);
        }
    });
    return out.take();
}

// "az repos show" in JSON: the echoed line, the listing's record with the remote URL, then
// the body's failure lines.
std::string compact_az_repository_json(std::string_view echo, AzBody body) {
    OutputLines out;
    out.add(echo);
    std::string record = az_repository_record(body.text);
    // `url` points into body.text, which this function owns by value, so it stays valid until it
    // has been copied into the record.
    if (const std::optional<std::string_view> url = extract_az_json_field(body.text, "remoteUrl")) {
        if (!record.empty()) record += ' ';
        record.append("URL:").append(abbreviate_az_url(*url));
    }
    if (!record.empty()) out.add(record);
    out.add_all(body.failures);
    return out.take();
}

}  // namespace

std::string compact_az_log_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_az_log_for_ai", DiagLevel::Debug};
    return compact_az_output(text);
}

std::string compact_az_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_az_other_for_ai", DiagLevel::Debug};
    return compact_az_output(text);
}

std::string compact_az_output(std::string_view text) {
    // `s` is a view that may point into `stripped`, so `stripped` has to live until the renderer
    // has returned its own string.
    const CowText stripped = strip_ansi_cow(text);
    const std::string_view s = stripped.view();
    // Measured after the escape sequences are gone: 60 bytes with 15 of them in escapes count as
    // 45 and come back without those escapes.
    if (s.size() < 50) return std::string(s);
    if (const TextRenderer render = find_command_renderer(s, kRenderers)) return render(s);
    return compact_az_lines(s);
}

std::string compact_az_repos_list(std::string_view text) {
    const LineRange range = lines(text);
    auto line = range.begin();
    OutputLines out;
    // The first line is taken as the echoed command without a check, even when it is blank; an
    // empty text adds an empty view.
    out.add(line == range.end() ? std::string_view() : trim(*line));
    if (line != range.end()) ++line;
    AzBody body = read_az_body(line, range.end());
    if (std::string record = az_repository_record(body.text); !record.empty()) out.add(record);
    out.add_all(body.failures);
    return out.take();
}

std::string compact_az_repos_show(std::string_view text) {
    const LineRange range = lines(text);
    auto line = std::find_if(range.begin(), range.end(), [](std::string_view raw) { return !is_blank(raw); });
    // Guards the std::next below, which must not step past the end when every line is blank.
    if (line != range.end()) {
        const std::string_view echo = trim(*line);
        auto next = std::find_if(std::next(line), range.end(), [](std::string_view raw) { return !is_blank(raw); });
        // The second non-blank line decides the form. Reading then starts at that line, so the
        // opening brace becomes part of the body.
        if (next != range.end() && trim(*next).starts_with('{')) {
            return compact_az_repository_json(echo, read_az_body(next, range.end()));
        }
    }
    OutputLines out;
    // Fields keep the order of the text, unlike the fixed order of az_repository_record.
    std::vector<std::string> fields;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("az repos show")) {
            out.add(t);
        } else if (std::optional<std::string> marked = mark_failure_line(t)) {
            // Comes ahead of the key split: a failure line with an unknown key would otherwise be
            // dropped, and one without a colon would be taken for a project.
            out.add(*marked);
        } else if (const std::optional<KeyValue> field = split_key_value(t); !field) {
            fields.push_back("PRJ:" + std::string(t));
        } else if (eq_ignore_ascii_case(field->key, "remoteurl")) {
            fields.push_back("URL:" + abbreviate_az_url(field->value));
        } else if (eq_ignore_ascii_case(field->key, "syncstatus")) {
            fields.push_back("SS:" + std::string(field->value));
        } else if (eq_ignore_ascii_case(field->key, "defaultbranch")) {
            fields.push_back("BR:" + std::string(field->value));
        }
    });
    if (!fields.empty()) out.add(join_texts(fields, " "));
    return out.take();
}

std::string compact_az_repos_create(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("az repos create")) {
            out.add(t);
            return;
        }
        const std::string_view c = strip_check_marks(t);
        if (!c.starts_with("Repository created:")) {
            out.add(c);
            return;
        }
        // 19 is the length of "Repository created:"; the two must change together.
        const std::string_view rest = trim(c.substr(19));
        std::size_t scheme = rest.find("http://");
        if (scheme == std::string_view::npos) scheme = rest.find("https://");
        // Without a URL the whole remainder is written as the name.
        if (scheme == std::string_view::npos) {
            out.line().append("A:").append(rest);
            return;
        }
        const std::string_view url = rest.substr(scheme);
        const std::size_t git = url.rfind("/_git/");
        // The last "/_git/" counts, and 6 is its length: a URL ending in "p/_git/repo" gives
        // "repo". Without that marker the full URL stands as the name.
        const std::string_view name = git == std::string_view::npos ? url : url.substr(git + 6);
        out.line().append("A:").append(name).append(" URL:").append(abbreviate_az_url(url));
    });
    return out.take();
}

std::string compact_az_repos_delete(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        const std::string_view c = strip_check_marks(t);
        if (t.starts_with("az repos delete")) {
            out.add(t);
        } else if (c.starts_with("Repository deleted:")) {
            // "Repository deleted:" is 19 characters long too, so the trimmed remainder is the
            // identifier.
            out.line().append("D:").append(trim(c.substr(19)));
        } else {
            // Anything else, errors included, is kept without the failure mark that the generic
            // filter adds.
            out.add(c);
        }
    });
    return out.take();
}

}  // namespace brevora
