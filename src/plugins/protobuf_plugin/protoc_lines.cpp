/*
 * Sorts single lines into the forms protoc prints and splits its diagnostics into file, line
 * number, severity and message. protoc_line_form tries the .proto path forms first, through
 * parse_protoc_diagnostic, then the version line and the generator failures. The parsed fields are
 * views into the line passed in, so they last only as long as its text.
 */
#include "plugins/protobuf_plugin/protoc_lines.hpp"

#include <algorithm>

#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kExtension = ".proto";

// A .proto file's path: it ends in ".proto" and holds no colon and no white space.
bool is_proto_path(std::string_view path) noexcept {
    // The strict size test demands a name: ".proto" alone is no path.
    return path.size() > kExtension.size() && path.ends_with(kExtension) &&
           std::none_of(path.begin(), path.end(), [](char c) { return c == ':' || is_ascii_white_space(c); });
}

// What follows the number that opens `text` and the colon after it, or nothing.
std::optional<std::string_view> behind_number_and_colon(std::string_view text) noexcept {
    const std::size_t digits = count_digits(text);
    // The size test keeps text[digits] in range when the text is nothing but digits.
    if (digits == 0 || digits == text.size() || text[digits] != ':') return std::nullopt;
    return text.substr(digits + 1);
}

// The message behind a kind word, white space before it removed; nothing when it is empty.
std::optional<std::string_view> message_behind(std::string_view text, std::string_view kind) noexcept {
    // The caller has already checked that the text opens with the kind word.
    const std::string_view message = trim_start(text.substr(kind.size()));
    if (message.empty()) return std::nullopt;
    return message;
}

}  // namespace

std::optional<ProtocDiagnostic> parse_protoc_diagnostic(std::string_view t) noexcept {
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos || !is_proto_path(t.substr(0, colon))) return std::nullopt;
    const std::string_view after_path = t.substr(colon + 1);
    std::optional<std::string_view> rest = behind_number_and_colon(after_path);
    if (!rest) return std::nullopt;
    // For "a.proto:12:5: warning: x", after_path is "12:5: warning: x" and rest is "5: warning:
    // x"; taking off rest and its colon leaves "12". The column is then skipped the same way and
    // not stored.
    const std::string_view line = after_path.substr(0, after_path.size() - rest->size() - 1);
    if (const std::optional<std::string_view> behind_column = behind_number_and_colon(*rest)) rest = behind_column;
    // protoc writes one blank before the message.
    if (rest->size() < 2 || (*rest)[0] != ' ' || is_ascii_white_space((*rest)[1])) return std::nullopt;
    const std::string_view message = rest->substr(1);
    // The default is an error whose message is everything behind the blank; the kind words below
    // override it.
    const ProtocDiagnostic diagnostic{t.substr(0, colon), line, true, message};
    if (message.starts_with("warning:")) {
        const std::optional<std::string_view> text = message_behind(message, "warning:");
        if (!text) return std::nullopt;
        return ProtocDiagnostic{diagnostic.file, line, false, *text};
    }
    if (message.starts_with("error:")) {
        const std::optional<std::string_view> text = message_behind(message, "error:");
        if (!text) return std::nullopt;
        return ProtocDiagnostic{diagnostic.file, line, true, *text};
    }
    // The exact lower-case words have returned by now, so this catches spellings such as
    // "Warning:", which would otherwise pass as errors without a kind word.
    if (starts_with_ignore_ascii_case(message, "warning:") || starts_with_ignore_ascii_case(message, "error:")) {
        return std::nullopt;
    }
    return diagnostic;
}

bool is_protoc_version_line(std::string_view t) noexcept {
    constexpr std::string_view kPrefix = "libprotoc ";
    // The size test also makes sure that version.front() below has a character to read.
    if (!t.starts_with(kPrefix) || t.size() == kPrefix.size()) return false;
    const std::string_view version = t.substr(kPrefix.size());
    return is_ascii_digit(version.front()) &&
           std::all_of(version.begin(), version.end(), [](char c) { return is_ascii_digit(c) || c == '.'; });
}

ProtocForm protoc_line_form(std::string_view t) noexcept {
    // A diagnostic and a missing file open with a .proto file's path and a colon.
    const std::size_t colon = t.find(':');
    // A line that opens this way is settled in this branch: if neither form fits, it is none and
    // the later tests are not tried.
    if (colon != std::string_view::npos && t.substr(0, colon).ends_with(kExtension)) {
        if (const std::optional<ProtocDiagnostic> diagnostic = parse_protoc_diagnostic(t)) {
            return diagnostic->is_error ? ProtocForm::error : ProtocForm::warning;
        }
        // The full path test is still needed, as the branch checked only the ending: "see
        // money.proto: File not found." gets this far but has a blank in its path. The text behind
        // the path must match to the end.
        return is_proto_path(t.substr(0, colon)) && t.substr(colon) == ": File not found." ? ProtocForm::missing_file
                                                                                          : ProtocForm::none;
    }
    if (is_protoc_version_line(t)) return ProtocForm::version;
    // Two failures share one form: a generator that could not be started, and one that ran under
    // an "--..._out" option and returned a status code.
    if ((t.starts_with("protoc-gen-") && t.ends_with(": program not found or is not executable")) ||
        (t.starts_with("--") && contains(t, "_out: protoc-gen-") && contains(t, ": Plugin failed with status code "))) {
        return ProtocForm::generator;
    }
    return ProtocForm::none;
}

bool runs_protoc(std::string_view command) noexcept { return runs_command(command, "protoc"); }

}  // namespace brevora
