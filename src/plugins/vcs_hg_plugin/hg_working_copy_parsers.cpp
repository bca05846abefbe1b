/*
 * Shortens the output of hg's working-copy, sharing and query commands. Each parser calls
 * collect_command_lines with its command word and a rule, which rewrites the lines it knows with
 * joined and keeps the others as Other, some of them with white space collapsed. Most rules look
 * at one line alone; push and rollback carry a value from line to line, and verify makes a second
 * pass over the collected lines. hg_parse_result turns what was gathered into the result.
 */
#include "plugins/vcs_hg_plugin/hg_working_copy_parsers.hpp"

#include <string>
#include <utility>

#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

namespace brevora {

namespace {

// The walk of these parsers: collect_trimmed_hg_lines without the bare echoed "hg {word}".
template <class Rule>
VcsLines collect_command_lines(std::string_view text, std::string_view word, Rule&& rule) {
    // Only the command without arguments is dropped, in any case: "HG TAG" goes, while "hg tag
    // v1.0" reaches the rule.
    const std::string echo = "hg " + std::string(word);
    return collect_trimmed_hg_lines(text, [&](std::string_view line, VcsLines& out) {
        if (!eq_ignore_ascii_case(line, echo)) rule(line, out);
    });
}

VcsLine other_line(std::string_view line) { return VcsLine::other(std::string(line)); }

// The optional parts default to empty and add nothing, so one helper builds texts of two to four
// pieces. The pieces are copied, so they may be views of temporaries.
VcsLine joined(std::string_view first, std::string_view second, std::string_view third = {},
               std::string_view fourth = {}) {
    std::string text(first);
    text += second;
    text += third;
    text += fourth;
    return VcsLine::other(std::move(text));
}

std::string collapsed(std::string_view text) { return collapse_inline_whitespace(text, kHgParserTarget); }

// The rest after `prefix`, trimmed, without its trailing dots; none when the line does not begin
// with it or nothing is left.
std::optional<std::string_view> rest_without_dots(std::string_view line, std::string_view prefix) {
    const std::optional<std::string_view> rest = hg_rest_after(line, prefix);
    if (!rest) return std::nullopt;
    // "5:abc..." gives "5:abc"; a rest of nothing but dots gives none, so the caller tries its
    // next rule.
    const std::string_view value = trim_end_repeats(*rest, ".");
    if (value.empty()) return std::nullopt;
    return value;
}

// "{verb} {a} -> {b}" of "{prefix}{a} to {b}"; false without " to " after the prefix.
bool push_transfer(std::string_view line, std::string_view prefix, std::string_view verb, VcsLines& out) {
    if (!line.starts_with(prefix)) return false;
    const std::string_view rest = line.substr(prefix.size());
    // The first " to " after the prefix is the cut: "copying a.c to b.c" gives "copy a.c -> b.c",
    // and "copying a to b to c" gives "copy a -> b to c". `verb` brings its own trailing blank.
    const std::size_t to = rest.find(" to ");
    if (to == std::string_view::npos) return false;
    out.push_back(joined(verb, trim(rest.substr(0, to)), " -> ", trim(rest.substr(to + 4))));
    return true;
}

// "{key}={value}" of the line cut at its first `separator`, the key trimmed and non-empty; false
// otherwise.
template <class Value>
bool push_key_value(std::string_view line, char separator, Value value, VcsLines& out) {
    const std::size_t cut = line.find(separator);
    if (cut == std::string_view::npos) return false;
    const std::string_view key = trim(line.substr(0, cut));
    if (key.empty()) return false;
    out.push_back(joined(key, "=", value(line.substr(cut + 1))));
    return true;
}

}  // namespace

std::optional<VcsLines> HgPushParser::parse(std::string_view text) const {
    // A view into `text`, not into a line's copy, so it is still valid after the walk.
    std::string_view destination;
    VcsLines out = collect_command_lines(text, "push", [&destination](std::string_view line, VcsLines& lines) {
        // The bare command is already gone by now; this drops the one with arguments.
        if (starts_with_ignore_ascii_case(line, "hg push ")) return;
        if (const auto to = hg_rest_after(line, "pushing to ")) {
            // The first destination wins; later "pushing to" lines are dropped.
            if (destination.empty()) destination = *to;
            return;
        }
        lines.push_back(other_line(line));
    });
    // Put in front after the walk, so it leads even when other lines came before "pushing to".
    if (!destination.empty()) out.insert(out.begin(), joined("push: ", destination));
    return hg_parse_result(std::move(out));
}

std::optional<VcsLines> HgRollbackParser::parse(std::string_view text) const {
    // Remembers that a "rollback {target}" line was given, which makes the closing "rollback
    // completed" redundant. Only when no target came before it does that line give a plain
    // "rollback".
    bool target_seen = false;
    return hg_parse_result(collect_command_lines(text, "rollback", [&target_seen](std::string_view line, VcsLines& out) {
        if (const auto target = rest_without_dots(line, "rolling back to ")) {
            out.push_back(joined("rollback ", *target));
            target_seen = true;
        } else if (eq_ignore_ascii_case(line, "rollback completed")) {
            if (!target_seen) out.push_back(VcsLine::other("rollback"));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgShelveParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "shelve", [](std::string_view line, VcsLines& out) {
        // "shelved as fix-1" gives "shelved: fix-1". Other lines that pass the path test are taken
        // as files and become Changes without a code.
        if (const auto name = hg_rest_after(line, "shelved as "); name && !name->empty()) {
            out.push_back(joined("shelved: ", *name));
        } else if (is_hg_path(line)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgTagParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "tag", [](std::string_view line, VcsLines& out) {
        // "tag '" is 5 bytes, so the rest begins at the name: "tag 'v1.0' added" gives "tag: v1.0
        // added", and nothing after the closing quote gives "tag: v1.0".
        if (line.starts_with("tag '")) {
            const std::string_view rest = line.substr(5);
            const std::size_t quote = rest.find('\'');
            const std::string_view name = trim(rest.substr(0, quote));
            // Without a closing quote, `name` is the whole rest; this test turns it down before
            // quote + 1 is used as a position.
            if (quote != std::string_view::npos && !name.empty()) {
                const std::string_view tail = trim(rest.substr(quote + 1));
                out.push_back(tail.empty() ? joined("tag: ", name) : joined("tag: ", name, " ", tail));
                return;
            }
        }
        out.push_back(other_line(line));
    }));
}

std::optional<VcsLines> HgUpdateParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "update", [](std::string_view line, VcsLines& out) {
        if (const auto changeset = rest_without_dots(line, "updating to changeset ")) {
            // "updating to changeset 5:abc..." gives "update 5:abc"; "working directory now at
            // 5:abc" below gives "wd 5:abc". A count line in between is shortened by the shared
            // summary reader.
            out.push_back(joined("update ", *changeset));
        } else if (std::optional<std::string> summary = compact_hg_update_summary_line(line)) {
            out.push_back(VcsLine::other(std::move(*summary)));
        } else if (const auto at = rest_without_dots(line, "working directory now at ")) {
            out.push_back(joined("wd ", *at));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgCopyParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "copy", [](std::string_view line, VcsLines& out) {
        // push_transfer has already appended on true, so the line itself is added only when it has
        // no " to " or another beginning.
        if (!push_transfer(line, "copying ", "copy ", out)) out.push_back(other_line(line));
    }));
}

std::optional<VcsLines> HgMoveParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "move", [](std::string_view line, VcsLines& out) {
        if (!push_transfer(line, "moving ", "move ", out)) out.push_back(other_line(line));
    }));
}

std::optional<VcsLines> HgPurgeParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "purge", [](std::string_view line, VcsLines& out) {
        // "removed: build/x.o" gives the change 'D' of "build/x.o". An empty rest or one that
        // fails the path test leaves the whole line as Other.
        if (const auto path = hg_rest_after(line, "removed:"); path && !path->empty() && is_hg_path(*path)) {
            out.push_back(VcsLine::change(U'D', std::string(*path)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgArchiveParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "archive", [](std::string_view line, VcsLines& out) {
        // The label is shortened and the blank after it removed: "archive created: out.zip" gives
        // "archive:out.zip". "files:" and "size:" work alike, the size with its inner white space
        // collapsed.
        if (const auto archive = hg_rest_after(line, "archive created:")) {
            out.push_back(joined("archive:", *archive));
        } else if (const auto files = hg_rest_after(line, "files:")) {
            out.push_back(joined("files:", *files));
        } else if (line.starts_with("size:")) {
            out.push_back(joined("size:", collapsed(line.substr(5))));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgVerifyParser::parse(std::string_view text) const {
    // Every line is collected first, since whether the ordinary ones are dropped depends on a
    // "verified " line that may come last.
    VcsLines all = collect_command_lines(text, "verify", [](std::string_view line, VcsLines& out) {
        out.push_back(other_line(line));
    });
    // all.size() stands for "not found", being no valid index.
    std::size_t verified = all.size();  // the last "verified " line, if any
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].text.starts_with("verified ")) verified = i;
    }
    // Without a closing "verified " line there is nothing to condense to, so all the output is
    // kept.
    if (verified == all.size()) return hg_parse_result(std::move(all));
    VcsLines out;
    // "verified " is 9 bytes. The summary goes first: "checking files", "error: a.c damaged",
    // "verified 12 changesets" gives "verified 12 changesets", then "error: a.c damaged".
    out.push_back(joined("verified ", trim(std::string_view(all[verified].text).substr(9))));
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Skipping `verified` keeps the summary from appearing twice when it holds a failure word
        // itself. The failure lines keep their order; the rest, earlier "verified " lines among
        // them, is dropped.
        if (i != verified && is_hg_failure_line(all[i].text)) out.push_back(std::move(all[i]));
    }
    return hg_parse_result(std::move(out));
}

std::optional<VcsLines> HgIdentifyParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "identify", [](std::string_view line, VcsLines& out) {
        // Nothing is rewritten; the walk has already trimmed the lines and removed blank ones and
        // the bare command.
        out.push_back(other_line(line));
    }));
}

std::optional<VcsLines> HgPathsParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "paths", [](std::string_view line, VcsLines& out) {
        // The first "=" is the cut, so one inside the location survives: "default = /srv/a=b"
        // gives "default=/srv/a=b".
        const std::size_t cut = line.find('=');
        if (cut != std::string_view::npos) {
            const std::string_view name = trim(line.substr(0, cut));
            const std::string_view location = trim(line.substr(cut + 1));
            // Unlike push_key_value, an empty right side is refused too, and the line is then kept
            // with its white space collapsed.
            if (!name.empty() && !location.empty()) {
                out.push_back(joined(name, "=", location));
                return;
            }
        }
        out.push_back(VcsLine::other(collapsed(line)));
    }));
}

std::optional<VcsLines> HgConfigParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "config", [](std::string_view line, VcsLines& out) {
        // Tested before the "=" rule so that a section line is not cut, even if its name holds a
        // "=".
        if (line.starts_with('[')) {
            out.push_back(other_line(line));
        } else if (!push_key_value(line, '=', [](std::string_view value) { return std::string(trim(value)); }, out)) {
            out.push_back(VcsLine::other(collapsed(line)));
        }
    }));
}

std::optional<VcsLines> HgSummarizeParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "summarize", [](std::string_view line, VcsLines& out) {
        // Both labels are 7 bytes long, so shorter lines cannot match them and go straight to the
        // key rule. The labels are compared with their capitals: a line "branch: default" also
        // goes there and comes out under "branch=".
        if (line.size() >= 7) {
            if (const auto branch = hg_rest_after(line, "Branch:")) {
                out.push_back(joined("BR:", *branch));
                return;
            }
            if (line.starts_with("Parent:")) {
                out.push_back(joined("parent:", collapsed(line.substr(7))));
                return;
            }
        }
        // The first ":" is the cut, so a value such as "12:4f3a" stays whole behind its key.
        if (!push_key_value(line, ':', collapsed, out)) out.push_back(VcsLine::other(collapsed(line)));
    }));
}

std::optional<VcsLines> HgTransplantParser::parse(std::string_view text) const {
    return hg_parse_result(collect_command_lines(text, "transplant", [](std::string_view line, VcsLines& out) {
        if (line.starts_with("transplanting ")) {
            // "transplanting " is 14 bytes; what follows is kept up to its first ":", so
            // "transplanting 5:abc" gives "transplant 5". Without a colon the line stays as it is,
            // since it cannot match "transplanted " either.
            const std::string_view rest = line.substr(14);
            if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
                out.push_back(joined("transplant ", trim(rest.substr(0, colon))));
                return;
            }
        }
        if (line.starts_with("transplanted ")) {
            out.push_back(VcsLine::other(collapsed(line)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

}  // namespace brevora
