/*
 * Finds the kind of a typed command by dropping its leading assignments and comparing the first
 * remaining word with a fixed table. No state is kept between calls, and a word without a row
 * gives Other.
 */
#include "plugins/shell_session_plugin/parser/shell_command_kind.hpp"

#include <array>
#include <utility>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The size must follow the number of rows, since a larger one would leave rows with an empty name,
// which an empty command would match.
constexpr std::array<std::pair<std::string_view, ShellCommandKind>, 17> kCommandWords{{
    {"env", ShellCommandKind::Env},
    {"set", ShellCommandKind::Env},
    {"export", ShellCommandKind::Env},
    {"ls", ShellCommandKind::Listing},
    {"ll", ShellCommandKind::Listing},
    {"la", ShellCommandKind::Listing},
    {"dir", ShellCommandKind::Listing},
    {"robocopy", ShellCommandKind::Robocopy},
    {"curl", ShellCommandKind::Download},
    {"wget", ShellCommandKind::Download},
    {"ps", ShellCommandKind::ProcessList},
    {"get-process", ShellCommandKind::ProcessList},
    {"tar", ShellCommandKind::Archive},
    {"zip", ShellCommandKind::Archive},
    {"unzip", ShellCommandKind::Archive},
    {"df", ShellCommandKind::DiskUsage},
    {"du", ShellCommandKind::DiskUsage},
}};

// The command without its leading variable assignments ("FOO=1 BAR=2 ls" gives "ls").
std::string_view skip_assignments(std::string_view command) {
    // Each round needs a space after the head, so the last word is never dropped. For "A=1 B=2 ls"
    // the heads are "A=1" and "B=2", then no space is left and "ls" remains.
    for (std::size_t space = command.find(' '); space != std::string_view::npos; space = command.find(' ')) {
        const std::string_view head = command.substr(0, space);
        if (!contains(head, '=') || head.starts_with('-')) break;
        command = trim(command.substr(space + 1));
    }
    return command;
}

}  // namespace

ShellCommandKind classify_shell_command(std::string_view command) {
    const WhitespaceWords words(skip_assignments(trim(command)));
    // An empty command has no first word to dereference; the empty view used instead equals no
    // table name.
    const std::string_view word = words.begin() == words.end() ? std::string_view() : *words.begin();
    for (const auto& [name, kind] : kCommandWords) {
        if (eq_ignore_ascii_case(word, name)) return kind;
    }
    return ShellCommandKind::Other;
}

}  // namespace brevora
