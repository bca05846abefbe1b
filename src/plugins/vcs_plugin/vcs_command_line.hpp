#pragma once
// The echoed command line that heads most VCS output ("git status", "svn log -l 3"): the
// line the router reads it from, its program, sub-command and arguments as the route
// table resolves them, and the tests on them that pick a sub-command's compactor.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

struct VcsCommandLine {
    std::string program;            // normalised: lower case, no directory, no ".exe" and the like
    std::string subcommand;         // the first positional word after the program's options, lower case
    std::vector<std::string> args;  // the words after it, lower case
};

// The first line of `text` whose trimmed content is not empty, without its leading white
// space (trailing white space stays); empty when there is none. Lines are cut after each
// "\n", which goes with the "\r" before it; a "\r" elsewhere stays in the line. The router's
// own reading: tool modules that trim otherwise keep their own.
std::string_view first_non_empty_line(std::string_view text) noexcept;

// The echoed command line of `text`, or none. Reads first_non_empty_line only: without
// its leading byte-order marks (U+FEFF, after leading white space too) and trailing "\r"
// characters, trimmed, behind the shell prompt it was pasted with ("$ ", "dev@box:~/shop$ ",
// as tool detection reads it), resolved with resolve_command_route through the process-wide
// route table. None for an empty line, an unclosed quote, a program no VCS route lists and a
// line without a positional word.
std::optional<VcsCommandLine> parse_vcs_command_line(std::string_view text);

// While a scope lives, parse_vcs_command_line on its thread gives the command read when the
// scope was made for a text of the same bytes at the same place (the kind tests of one text
// ask for its command many times over); scopes nest. Nothing of it outlives the scope.
class VcsCommandScope {
public:
    explicit VcsCommandScope(std::string_view text);
    ~VcsCommandScope();
    VcsCommandScope(const VcsCommandScope&) = delete;
    VcsCommandScope& operator=(const VcsCommandScope&) = delete;

    const std::optional<VcsCommandLine>& command() const noexcept { return command_; }
    // The command read for `text` when it is this scope's text (or an outer scope's).
    static const std::optional<VcsCommandLine>* command_of(std::string_view text) noexcept;

private:
    std::string_view text_;
    std::optional<VcsCommandLine> command_;
    const VcsCommandScope* outer_;
};

// Whether the echoed command line has exactly this program and sub-command (byte for
// byte: callers pass lower case, "git", "status").
bool is_vcs_command(std::string_view text, std::string_view program, std::string_view subcommand);

// Whether the echoed command line has exactly this program.
bool is_vcs_program(std::string_view text, std::string_view program);

// Whether the echoed command line is git with this sub-command and a first further
// argument equal to `arg` ("stash" with "list", "rebase" with "-i").
bool is_git_command_with_arg(std::string_view text, std::string_view subcommand, std::string_view arg);

}  // namespace brevora
