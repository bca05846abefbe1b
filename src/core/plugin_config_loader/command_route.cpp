/*
 * Turns a shell command line into a version-control route: a normalized program name and
 * lower-case arguments starting at the first word that is not an option or an option's value. The
 * line is split into per-thread storage, the first fitting capability in table order is picked by
 * program name, and its parse hints tell which options bring a value along. An empty line, an
 * unknown program or a line of options alone gives no route.
 */
#include "core/plugin_config_loader/command_route.hpp"

#include <algorithm>

#include "core/plugin_config_loader/route_table.hpp"
#include "core/plugin_config_loader/shell_words.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool takes_inline_value(const RunParseHints& hints, std::string_view word) {
    return std::any_of(hints.inline_value_prefixes.begin(), hints.inline_value_prefixes.end(),
                       [&](const std::string& prefix) {
                           // A word equal to the prefix carries no value, so it is left for
                           // takes_next_word to judge.
                           return word.size() > prefix.size() && starts_with_ignore_ascii_case(word, prefix);
                       });
}

bool takes_next_word(const RunParseHints& hints, std::string_view word) {
    return std::any_of(hints.options_with_value.begin(), hints.options_with_value.end(),
                       [&](const std::string& option) { return eq_ignore_ascii_case(word, option); });
}

bool is_vcs_route_for(const RunRouteCapability& cap, std::string_view program) {
    if (!cap.enabled || cap.is_fallback) return false;
    if (cap.name != "vcs" && cap.route.route_group != "vcs") return false;
    const auto& keywords = cap.route.command_keywords;
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const std::string& keyword) { return eq_ignore_ascii_case(keyword, program); });
}

// On leaving, gives back the room of words beyond the first few and of long words.
class KeptRoom {
public:
    explicit KeptRoom(std::vector<std::string>& words) noexcept : words_(words) {}
    ~KeptRoom() {
        constexpr std::size_t kKeptWords = 32;
        constexpr std::size_t kKeptBytes = 256;
        if (words_.size() > kKeptWords) {
            words_.resize(kKeptWords);
            words_.shrink_to_fit();
        }
        // Runs after the cut to 32 words, so few strings are left to check. Swapping with a new
        // string gives the buffer back, where clear() would keep its capacity.
        for (std::string& word : words_) {
            if (word.capacity() > kKeptBytes) std::string().swap(word);
        }
    }
    KeptRoom(const KeptRoom&) = delete;
    KeptRoom& operator=(const KeptRoom&) = delete;

private:
    std::vector<std::string>& words_;
};

}  // namespace

std::optional<std::size_t> scan_route_arguments(const RunRouteCapability& capability,
                                                std::string_view program,
                                                std::span<const std::string> words) {
    const auto found = capability.run_parse_hints.find(program);
    const RunParseHints* hints = found == capability.run_parse_hints.end() ? nullptr : &found->second;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // Tested before the dash rules, which would skip it as an option. The word after it is the
        // result even if it begins with a dash.
        if (word == "--") {
            if (i + 1 < words.size()) return i + 1;
            return std::nullopt;
        }
        // The value is in the word itself, so the word must not reach takes_next_word, which could
        // drop the one after it.
        if (word.starts_with("--") && word.find('=') != std::string_view::npos) continue;
        if (hints != nullptr && takes_inline_value(*hints, word)) continue;
        // With "-C" listed as taking a value, "-C dir status" gives index 2; unlisted, only "-C"
        // is skipped and "dir" gives index 1. A listed option at the very end runs past the words,
        // and there is no result.
        if (hints != nullptr && takes_next_word(*hints, word)) {
            ++i;
            continue;
        }
        if (word.starts_with('-')) continue;
        return i;
    }
    return std::nullopt;
}

std::optional<CommandRoute> resolve_command_route(std::string_view line, const RouteTable& table) {
    line = trim(line);
    // The thread's words of the last line read, their room kept for the next line (a few short
    // words' worth: a long line's room goes with it).
    thread_local std::vector<std::string> words;
    const std::optional<std::size_t> count = split_shell_words_into(line, words);
    // The destructor runs on every return below, after the result is built, and may free the words
    // that the span points to, so nothing returned may refer to them.
    const KeptRoom keep_little(words);
    if (!count || *count == 0) return std::nullopt;
    std::string program = normalize_program_name(words.front());
    const auto cap = std::find_if(table.begin(), table.end(),
                                  [&](const RunRouteCapability& c) { return is_vcs_route_for(c, program); });
    if (cap == table.end()) return std::nullopt;
    // The vector outlives the call, so the count, not words.size(), bounds this line's words.
    const std::span<const std::string> rest(words.data() + 1, *count - 1);
    const std::optional<std::size_t> first = scan_route_arguments(*cap, program, rest);
    if (!first) return std::nullopt;
    CommandRoute route{std::move(program), {}};
    route.args.reserve(rest.size() - *first);
    // Options behind the first argument are kept: "-C dir Status -S" becomes "status", "-s" when
    // "-C" takes a value. The original case is lost here.
    for (std::size_t i = *first; i < rest.size(); ++i) route.args.push_back(to_ascii_lower(rest[i]));
    return route;
}

std::optional<CommandRoute> resolve_command_route(std::string_view line) {
    return resolve_command_route(line, route_table_once());
}

}  // namespace brevora
