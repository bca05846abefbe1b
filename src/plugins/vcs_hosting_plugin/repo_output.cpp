/*
 * Shortens repo's output along one path: both entries open a diagnostic span and call
 * compact_repo_output, which returns short text as it is, hands sync, status and upload to their
 * summaries and sends the rest through the generic line pass. Summaries and pass walk the text
 * line by line and collect into an OutputLines. What they carry from one line to the next (an open
 * hunk, the current project, whether the command was written) lives in locals, so calls share no
 * state.
 */
#include "plugins/vcs_hosting_plugin/repo_output.hpp"

#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_repo_plugin::methods";

// Progress and set-up lines the generic pass drops, compared ignoring ASCII case: prefixes...
constexpr std::array<std::string_view, 8> kDroppedPrefixes = {
    "downloading",  "syncing:",         "staged changes in:", "upload project:",
    "repo initialized", "your identity", "will use a mirror",   "repo:",
};
// ... and whole lines.
constexpr std::array<std::string_view, 2> kDroppedLines = {"syncing done.", "listing projects ..."};

// Compared case-sensitively and only at the start of the trimmed line; an address further along in
// a line does not drop it.
constexpr std::array<std::string_view, 3> kAddressPrefixes = {"ssh://", "http://", "https://"};

constexpr std::array<CommandRenderer, 3> kSummaries = {{
    {"repo", "sync", "", compact_repo_sync},
    {"repo", "status", "", compact_repo_status},
    {"repo", "upload", "", compact_repo_upload},
}};

// A prefix drops the line whatever follows it, while a whole-line entry needs the full text to
// match: "Syncing done. 3 left" stays.
bool is_dropped_line(std::string_view line) noexcept {
    if (starts_with_any_ignoring_case(line, kDroppedPrefixes)) return true;
    for (const std::string_view whole : kDroppedLines) {
        if (eq_ignore_ascii_case(line, whole)) return true;
    }
    return false;
}

bool starts_with_any(std::string_view line, std::span<const std::string_view> prefixes) noexcept {
    for (const std::string_view prefix : prefixes) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

// A name without its trailing "/" characters.
std::string_view project_name(std::string_view name) noexcept { return trim_end_any(name, "/"); }

// "@@ -1,2 +1,3 @@ f()" as "@@-1,2->+1,3@@"; none when the line holds no "@@ " or its last
// " @@" starts before the end of its first "@@ ".
std::optional<std::string> hunk_header(std::string_view line) {
    if (!line.starts_with("@@")) return std::nullopt;
    const std::size_t open = line.find("@@ ");
    if (open == std::string_view::npos) return std::nullopt;
    // For "@@ -1,2 +1,3 @@ f()" start is 3 and the last " @@" is at 12, so the nine bytes "-1,2
    // +1,3" are kept and the text behind the closing marker goes.
    const std::size_t start = open + 3;
    std::size_t end = line.rfind(" @@");
    if (end == std::string_view::npos) {
        end = line.size();
    } else if (end < start) {
        // In "@@ @@" the only " @@" is at 2, before start at 3; without this exit the unsigned end
        // - start would wrap round.
        return std::nullopt;
    }
    return "@@" + replace_every(line.substr(start, end - start), " ", "->") + "@@";
}

// An added or removed line: its sign and the rest trimmed.
std::string signed_line(std::string_view line) { return std::string(line.substr(0, 1)).append(trim(line.substr(1))); }

// The old path of "diff --git a/x b/x"; none when " a/" or a later " b/" is missing.
std::optional<std::string_view> diff_old_path(std::string_view line) noexcept {
    // In "diff --git a/x b/x" a is 10 and b is 14, so the path begins at 13 and is 14 - 10 - 3 = 1
    // byte long.
    const std::size_t a = line.find(" a/");
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t b = line.find(" b/", a + 3);
    if (b == std::string_view::npos) return std::nullopt;
    return line.substr(a + 3, b - a - 3);
}

// The generic pass. Inside a hunk (after a rewritten "@@" line, up to the first line that
// does not begin with " ", "+", "-" or "\") no line is dropped: "+++ x" and "--- x" are an
// added and a removed line, and a context line stays context even when its text begins with
// "+" or "-".
std::string compact_repo_lines(std::string_view text) {
    OutputLines out(text.size());
    FirstEchoedLine echo("repo ");
    bool in_hunk = false;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        // Blank lines are skipped before the hunk test, so they never close a hunk; it also means
        // that front() below has a character to read.
        if (line.empty()) continue;
        const std::string_view untrimmed = trim_end_any(raw, "\r");
        // The test needs the untrimmed line, since a context line is known by its leading blank.
        // The next "@@" line ends the hunk here and opens a new one further down.
        if (in_hunk) in_hunk = contains(" +-\\", untrimmed.front());
        // Comes before the drop rules: the first line that begins with "repo " is kept even if one
        // of them would match it.
        if (echo.write_if_first(out, line)) continue;
        if (in_hunk) {
            if (untrimmed.starts_with('+') || untrimmed.starts_with('-')) {
                // Trimming behind the sign removes indentation: "+    int x;" becomes "+int x;".
                // Signed lines get no failure mark, whatever words they hold.
                out.add(signed_line(line));
            } else {
                add_with_failure_mark(out, line);
            }
            continue;
        }
        if (is_dropped_line(line) || starts_with_any(line, kAddressPrefixes)) continue;
        if (line.starts_with("diff --git ")) {
            // A header without both paths is not lost: it falls through to the last branch and is
            // kept there.
            if (const std::optional<std::string_view> path = diff_old_path(line)) {
                out.line().append("D:").append(*path);
                continue;
            }
        }
        // These lines can go because "D:" already names the file. Inside a hunk the same
        // beginnings are content, which is why the hunk branch must come first.
        if (line.starts_with("index ") || line.starts_with("--- ") || line.starts_with("+++ ")) continue;
        if (std::optional<std::string> hunk = hunk_header(line)) {
            out.add(*hunk);
            // Set only after a header that could be rewritten; a line beginning with "@@" that
            // hunk_header refuses is kept and opens no hunk.
            in_hunk = true;
        } else if ((line.starts_with('+') && !line.starts_with("+++")) || (line.starts_with('-') && !line.starts_with("---"))) {
            out.add(signed_line(line));
        } else {
            add_with_failure_mark(out, line);
        }
    }
    return out.take();
}

}  // namespace

std::string compact_repo_status_for_ai(std::string_view text) {
    // The span is a named local so that it lives until compact_repo_output has returned; an
    // unnamed temporary would end on this line.
    const DiagSpan span{kTarget, "compact_repo_status_for_ai", DiagLevel::Debug};
    return compact_repo_output(text);
}

std::string compact_repo_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_repo_other_for_ai", DiagLevel::Debug};
    return compact_repo_output(text);
}

std::string compact_repo_output(std::string_view text) {
    // Noise stays in such short texts: "repo sync" and "Syncing done." on two lines make 23 bytes
    // and come back whole. The summaries have no such limit when called directly.
    if (text.size() < 50) return std::string(text);
    if (const TextRenderer summarise = find_command_renderer(text, kSummaries)) return summarise(text);
    return compact_repo_lines(text);
}

std::string compact_repo_sync(std::string_view text) {
    OutputLines out;
    bool command_pending = true;
    for_each_trimmed_line(text, [&](std::string_view line) {
        constexpr std::string_view kHeadMarker = ": HEAD is now at ";
        if (line.starts_with("repo sync")) {
            if (command_pending) out.add(line);
            command_pending = false;
        } else if (line.starts_with("Downloading") || line.starts_with("Syncing:") || line == "Syncing done.") {
            // Leaves only the callback for this line; the walk goes on with the next one.
            return;
        } else if (const std::size_t head = line.find(kHeadMarker, 8); line.starts_with("project ") && head != std::string_view::npos) {
            // "project build/make/: HEAD is now at 1a2b3c4 Fix" gives "PRJ:build/make @1a2b3c4
            // Fix". The search starts at 8, so head - 8 cannot wrap round, and on a shorter line
            // find gives npos.
            out.line()
                .append("PRJ:")
                .append(project_name(line.substr(8, head - 8)))
                .append(" @")
                .append(trim(line.substr(head + kHeadMarker.size())));
        } else {
            out.add(line);
        }
    });
    return out.take();
}

std::string compact_repo_status(std::string_view text) {
    OutputLines out;
    bool command_pending = true;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("repo status")) {
            if (command_pending) out.add(line);
            command_pending = false;
        } else if (line.starts_with("project ")) {
            const std::string_view rest = line.substr(8);
            const std::size_t branch_at = rest.find("branch ");
            // Without a branch the line is kept as it is, since there is nothing to put behind
            // "BR:".
            if (branch_at == std::string_view::npos) {
                out.add(line);
                return;
            }
            // The reference holds only until the next call on out, so the record is finished
            // before another line is begun.
            std::string& record = out.line();
            record.append("PRJ:").append(project_name(trim(rest.substr(0, branch_at)))).append(" BR:");
            const std::string_view branch = trim(rest.substr(branch_at + 7));
            // "main (clean)" is cut at its last "(": the branch is "main", and "clean)" loses its
            // ")" before the pair is written anew, giving "BR:main (clean)".
            const std::size_t paren = branch.rfind('(');
            if (paren == std::string_view::npos) {
                record.append(branch);
            } else {
                record.append(trim(branch.substr(0, paren)))
                    .append(" (")
                    .append(trim(trim_end_any(branch.substr(paren + 1), ")")))
                    .append(")");
            }
        } else if (line.starts_with("- ")) {
            // Strips the whole run of dashes and white space, so "-  Modified: a.c" gives "M:a.c".
            // A line with none of the three labels writes nothing.
            const std::string_view file = trim_start_any(line, "- \t\n\f\r");
            for (const auto& [prefix, tag] : {std::pair<std::string_view, std::string_view>{"Modified:", "M:"},
                                              {"Added:", "A:"},
                                              {"Deleted:", "D:"}}) {
                if (file.starts_with(prefix)) {
                    out.line().append(tag).append(trim(file.substr(prefix.size())));
                    return;
                }
            }
        } else {
            out.add(line);
        }
    });
    return out.take();
}

std::string compact_repo_upload(std::string_view text) {
    OutputLines out;
    // Holds a view from one callback to a later one, so the lines must be views into text and not
    // into a buffer reused per line. It stays set until the next "Upload project:" line, so
    // several refs can belong to one project.
    std::optional<std::string_view> project;
    for_each_trimmed_line(text, [&](std::string_view line) {
        constexpr std::string_view kHead = "HEAD ->";
        if (line.starts_with("repo upload")) {
            out.add(line);
        } else if (line.starts_with("Upload project:")) {
            project = project_name(trim(line.substr(15)));
        } else if (line.starts_with("To ssh://") || line.starts_with("To https://")) {
            return;
        } else if (line.find("HEAD -> refs/") != std::string_view::npos) {
            if (!project) {
                out.add(line);
                return;
            }
            // With project "build", "HEAD -> refs/for/main" gives "PRJ:build: HEAD ->
            // refs/for/main". Text before the first marker is left out and a second marker ends
            // the ref. Only the end is trimmed, because the leading blank separates the arrow from
            // the ref.
            const std::size_t head = line.find(kHead) + kHead.size();
            const std::size_t next = line.find(kHead, head);
            out.line()
                .append("PRJ:")
                .append(*project)
                .append(": HEAD ->")
                .append(trim_end(line.substr(head, next == std::string_view::npos ? line.npos : next - head)));
        } else if (line.ends_with("projects uploaded.") || line.ends_with("project uploaded.")) {
            return;
        } else {
            out.add(line);
        }
    });
    return out.take();
}

}  // namespace brevora
