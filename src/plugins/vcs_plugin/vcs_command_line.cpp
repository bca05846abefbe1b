/*
 * Finds the command line that heads a text, cleans it and resolves it into program, sub-command
 * and arguments. A lookup first walks this thread's chain of live scopes and reads the text anew
 * only when none of them was made for it. The yes-or-no tests all go through that lookup. Scopes
 * link themselves through a thread-local pointer, so they must be destroyed in reverse order of
 * creation, on the thread that made them.
 */
#include "plugins/vcs_plugin/vcs_command_line.hpp"

#include <iterator>
#include <utility>

#include "core/plugin_config_loader/command_route.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The command line as resolve_command_route reads it: byte-order marks off the start,
// carriage returns off the end, trimmed, and behind its shell prompt.
std::string_view clean_command_line(std::string_view line) noexcept {
    while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    // The outer trim removes blanks left between the prompt and the command.
    return trim(skip_shell_prompt(trim(trim_end_any(line, "\r"))));
}

}  // namespace

std::string_view first_non_empty_line(std::string_view text) noexcept {
    for (const std::string_view line : lines(text)) {
        if (!is_blank(line)) return trim_start(line);
    }
    return {};
}

namespace {

thread_local const VcsCommandScope* t_innermost_scope = nullptr;

std::optional<VcsCommandLine> read_vcs_command_line(std::string_view text) {
    const std::string_view line = clean_command_line(first_non_empty_line(text));
    if (line.empty()) return std::nullopt;
    std::optional<CommandRoute> route = resolve_command_route(line);
    if (!route || route->args.empty()) return std::nullopt;
    VcsCommandLine command{std::move(route->program), std::move(route->args.front()), {}};
    // The front word was moved into subcommand, so its emptied slot goes: "log", "-l", "3" leaves
    // "-l", "3".
    route->args.erase(route->args.begin());
    command.args = std::move(route->args);
    return command;
}

}  // namespace

VcsCommandScope::VcsCommandScope(std::string_view text)
    : text_(text), command_(read_vcs_command_line(text)), outer_(t_innermost_scope) {
    // Linked only after the read has succeeded, so an exception there leaves the chain untouched.
    t_innermost_scope = this;
}

VcsCommandScope::~VcsCommandScope() { t_innermost_scope = outer_; }

const std::optional<VcsCommandLine>* VcsCommandScope::command_of(std::string_view text) noexcept {
    for (const VcsCommandScope* scope = t_innermost_scope; scope != nullptr; scope = scope->outer_) {
        // Compares address and length, not content: an equal copy elsewhere is read anew, and the
        // bytes must not change while the scope lives.
        if (scope->text_.data() == text.data() && scope->text_.size() == text.size()) return &scope->command_;
    }
    // Null means no scope knows the text; a pointer to an empty optional means it was read and has
    // no command.
    return nullptr;
}

std::optional<VcsCommandLine> parse_vcs_command_line(std::string_view text) {
    if (const std::optional<VcsCommandLine>* command = VcsCommandScope::command_of(text)) return *command;
    return read_vcs_command_line(text);
}

bool is_vcs_command(std::string_view text, std::string_view program, std::string_view subcommand) {
    const std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    return command && command->program == program && command->subcommand == subcommand;
}

bool is_vcs_program(std::string_view text, std::string_view program) {
    const std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    return command && command->program == program;
}

bool is_git_command_with_arg(std::string_view text, std::string_view subcommand, std::string_view arg) {
    const std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    return command && command->program == "git" && command->subcommand == subcommand &&
           !command->args.empty() && command->args.front() == arg;
}

}  // namespace brevora
