/*
 * Scans from one "$" to the next, takes the whole run of word characters behind it and returns the
 * first run that has exactly the shape of a reference.
 */
#include "core/rehydration_pipeline/leftover_reference.hpp"

#include <algorithm>

#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// `run` is the text after the "$".
bool is_reference_run(std::string_view run) {
    // "PK7" needs its own test: under the single-letter rule below, "K7" would have to be a
    // number.
    if (run.starts_with("PK") && is_ascii_number(run.substr(2))) return true;
    return !run.empty() && std::string_view("CDMP").find(run.front()) != std::string_view::npos &&
           is_ascii_number(run.substr(1));
}

}  // namespace

std::optional<std::string_view> find_leftover_reference(std::string_view text, bool ignore_directories) {
    std::size_t pos = 0;
    for (std::size_t dollar; (dollar = text.find('$', pos)) != std::string_view::npos && dollar + 1 < text.size();) {
        // Taking the run to its end makes "$P12x" fail as a whole instead of matching as "$P12".
        std::size_t end = dollar + 1;
        while (end < text.size() && (is_ascii_alphanumeric(text[end]) || text[end] == '_')) ++end;
        const std::string_view run = text.substr(dollar + 1, end - dollar - 1);
        pos = std::max(end, dollar + 1);
        if (!is_reference_run(run)) continue;
        if (ignore_directories && run.front() == 'D') continue;
        return text.substr(dollar, end - dollar);
    }
    return std::nullopt;
}

}  // namespace brevora
