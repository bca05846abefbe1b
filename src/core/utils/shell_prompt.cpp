#include "core/utils/shell_prompt.hpp"

namespace brevora {

namespace {

// A user@host:path prompt is looked for only this far into the line, so that asking for many
// places of one long line costs no more than the places themselves.
constexpr std::size_t kMaxPromptBytes = 256;

// Whether `word` reads user@host:path followed by its prompt sign: a user, "@", a host, ":" and
// a path (possibly empty) before the last byte, which is "$" or "#".
bool is_user_host_prompt(std::string_view word) noexcept {
    if (word.size() < 5 || (word.back() != '$' && word.back() != '#')) return false;
    const std::size_t at = word.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    const std::size_t colon = word.find(':', at + 1);
    return colon != std::string_view::npos && colon > at + 1 && colon < word.size() - 1;
}

}  // namespace

std::string_view shell_prompt_detail::skip_user_host_prompt(std::string_view line) noexcept {
    const std::size_t blank = line.substr(0, kMaxPromptBytes).find(' ');
    if (blank != std::string_view::npos && is_user_host_prompt(line.substr(0, blank))) return line.substr(blank + 1);
    return line;
}

}  // namespace brevora
