#include "core/plugin_config_loader/shell_words.hpp"

#include <utility>

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

enum class Quote { None, Single, Double };

// The last path component of `text`, or nothing when there is none or it is "..".
std::optional<std::string_view> last_path_component(std::string_view text) noexcept {
    if (text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':') text.remove_prefix(2);
    std::string_view last;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '/' && text[end] != '\\') ++end;
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    return last;
}

}  // namespace

namespace {

// The end of the run of bytes from `i` that are kept as they stand: inside quotes every byte
// but the closing quote (and a backslash in double quotes); outside them every ASCII byte but
// white space and quotes. UTF-8 never uses ASCII bytes inside a character, so a run never
// ends inside one; the bytes that end it are read one character at a time.
std::size_t plain_run_end(std::string_view line, std::size_t i, Quote quote) noexcept {
    for (; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        const bool special = quote == Quote::Single   ? b == '\''
                             : quote == Quote::Double ? b == '"' || b == '\\'
                                                      : b >= 0x80 || b == '\'' || b == '"' || is_white_space(b);
        if (special) return i;
    }
    return i;
}

// Reads the shell words of `line`, handing each finished word to `take` for as long as it
// returns true; after that the rest of the line is only read for its quotes. A word is handed as
// a view, valid during the call: of the line where the word stands in it as written, else of the
// word built without its quotes and escapes. False when a quoted run is left open.
template <class Take>
bool scan_shell_words(std::string_view line, Take take) {
    std::string built;      // the word, once it is no longer bytes of the line as they stand
    bool is_built = false;
    std::size_t from = 0;   // else the word is line[from, to)
    std::size_t to = 0;
    bool collecting = true;
    // Adds line[a, b) to the word.
    auto add = [&](std::size_t a, std::size_t b) {
        if (!collecting || a == b) return;
        if (is_built) {
            built.append(line.substr(a, b - a));
        } else if (from == to) {
            from = a;
            to = b;
        } else if (a == to) {
            to = b;
        } else {
            built.assign(line.substr(from, to - from)).append(line.substr(a, b - a));
            is_built = true;
        }
    };
    auto finish_word = [&] {
        if (!collecting) return;
        const std::string_view word = is_built ? std::string_view(built) : line.substr(from, to - from);
        if (!word.empty()) collecting = take(word);
        built.clear();
        is_built = false;
        from = to = 0;
    };
    Quote quote = Quote::None;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t run_end = plain_run_end(line, i, quote);
        add(i, run_end);
        i = run_end;
        if (i == line.size()) break;
        const auto lead = static_cast<unsigned char>(line[i]);
        const DecodedChar ch = lead < 0x80 ? DecodedChar{lead, 1, true} : decode_utf8(line, i);
        const std::size_t at = i;
        i += ch.length == 0 ? 1 : ch.length;
        const char32_t c = ch.valid ? ch.value : kReplacementChar;
        switch (quote) {
            case Quote::None:
                if (ch.valid && is_white_space(c)) {
                    finish_word();
                } else if (c == '\'') {
                    quote = Quote::Single;
                } else if (c == '"') {
                    quote = Quote::Double;
                } else {
                    add(at, i);
                }
                break;
            case Quote::Single:
                quote = Quote::None;
                break;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    add(i, i + 1);
                    ++i;
                } else {
                    add(at, i);
                }
                break;
        }
    }
    if (quote != Quote::None) return false;
    finish_word();
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> split_shell_words(std::string_view line) {
    std::vector<std::string> words;
    const bool closed = scan_shell_words(line, [&](std::string_view word) {
        words.emplace_back(word);
        return true;
    });
    if (!closed) return std::nullopt;
    return words;
}

std::optional<std::size_t> split_shell_words_into(std::string_view line, std::vector<std::string>& words) {
    std::size_t count = 0;
    const bool closed = scan_shell_words(line, [&](std::string_view word) {
        if (count == words.size()) words.emplace_back();
        words[count++].assign(word);
        return true;
    });
    if (!closed) return std::nullopt;
    return count;
}

FirstShellWord first_shell_word(std::string_view line) {
    FirstShellWord first;
    first.quotes_closed = scan_shell_words(line, [&](std::string_view word) {
        first.word = std::string(word);
        return false;
    });
    if (!first.quotes_closed) first.word.reset();
    return first;
}

std::string_view program_name_part(std::string_view word) noexcept {
    std::string_view name = last_path_component(trim_any(word, "\"")).value_or(word);
    if (name.size() >= 4) {
        const std::string_view ext = name.substr(name.size() - 4);
        if (eq_ignore_ascii_case(ext, ".exe") || eq_ignore_ascii_case(ext, ".cmd") ||
            eq_ignore_ascii_case(ext, ".bat") || eq_ignore_ascii_case(ext, ".com") ||
            eq_ignore_ascii_case(ext, ".ps1")) {
            name.remove_suffix(4);
        }
    }
    return name;
}

std::string normalize_program_name(std::string_view word) { return to_ascii_lower(program_name_part(word)); }

}  // namespace brevora
