#include "plugins/terraform_plugin/terraform_plan_lines.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora::terraform_plugin {

namespace {

const LazyRegex g_plan_line{R"(Plan:\s+(\d+)\s+to add,\s+(\d+)\s+to change,\s+(\d+)\s+to destroy)"};

// The lines that close a nested block, a list or a call inside a resource's block.
constexpr std::string_view kClosers[] = {"}", "},", "]", "],", ")", "),"};

// What a header says of its resource after the address, where it is a header's.
constexpr std::string_view kHeaderSayings[] = {"will be ", "must be replaced", "is tainted, so must be replaced"};

// What follows a count, " to " and `what` at the start of `text` ("3 to add, 0 to ..." read with
// "add, " gives "0 to ..."); nothing when `text` does not start so.
std::optional<std::string_view> after_count(std::string_view text, std::string_view what) {
    const std::size_t digits = count_digits(text);
    text.remove_prefix(digits);
    if (digits == 0 || !text.starts_with(" to ")) return std::nullopt;
    text.remove_prefix(4);
    if (!text.starts_with(what)) return std::nullopt;
    return text.substr(what.size());
}

// Where the quoted text that `text` opens with ends (after its closing quote), or npos.
std::size_t quoted_end(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The length of the attribute's name that `text` opens with: an identifier or a quoted key;
// 0 when it opens with none.
std::size_t name_length(std::string_view text) {
    if (text.starts_with('"')) {
        const std::size_t end = quoted_end(text);
        return end == std::string_view::npos ? 0 : end;
    }
    if (text.empty() || !(is_ascii_alpha(text.front()) || text.front() == '_')) return 0;
    std::size_t n = 1;
    while (n < text.size() && (is_ascii_word_byte(text[n]) || text[n] == '-')) ++n;
    return n;
}

// "name = value", "name =", "name {" or 'name "label" {': an attribute or a nested block, its
// sign already taken off.
bool is_attribute(std::string_view text) {
    const std::size_t name = name_length(text);
    if (name == 0 || name == text.size() || !is_blank_or_tab(text[name])) return false;
    const std::string_view rest = trim_start_spaces_tabs(text.substr(name));
    if (rest.starts_with("= ") || rest == "=" || rest == "{") return true;
    // A block with a label: 'dynamic "ingress" {'.
    const std::size_t label = rest.starts_with('"') ? quoted_end(rest) : std::string_view::npos;
    return label != std::string_view::npos && rest.substr(label) == " {";
}

// What may follow a value on its line: a comma, a change ("-> null"), a note ("# forces
// replacement").
bool is_value_tail(std::string_view tail) {
    if (tail.starts_with(',')) tail.remove_prefix(1);
    return tail.empty() || tail.starts_with(" -> ") || tail.starts_with(" # ");
}

// An item of a list or a value on a line of its own: a quoted text, a number, true, false, null,
// or terraform's "(known after apply)", "(sensitive value)", "(sensitive)", with a comma or a
// change after it.
bool is_value_item(std::string_view text) {
    if (text.starts_with('"')) {
        const std::size_t end = quoted_end(text);
        return end != std::string_view::npos && is_value_tail(text.substr(end));
    }
    for (const std::string_view word : {"(known after apply)", "(sensitive value)", "(sensitive)", "true", "false", "null"}) {
        if (text.starts_with(word)) return is_value_tail(text.substr(word.size()));
    }
    std::size_t digits = text.starts_with('-') ? 1 : 0;
    const std::size_t start = digits;
    while (digits < text.size() && (is_ascii_digit(text[digits]) || text[digits] == '.')) ++digits;
    return digits > start && is_value_tail(text.substr(digits));
}

}  // namespace

HeaderParts header_parts(std::string_view header) {
    if (!header.starts_with("# ")) return {};
    const std::string_view rest = trim_start(header.substr(2));
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return {};
    return {rest.substr(0, blank), trim_start(rest.substr(blank + 1))};
}

bool is_resource_header(std::string_view line) {
    if (!line.starts_with("# ")) return false;
    const HeaderParts parts = header_parts(line);
    if (!is_resource_address(parts.address)) return false;
    return std::any_of(std::begin(kHeaderSayings), std::end(kHeaderSayings),
                       [&](std::string_view saying) { return parts.said.starts_with(saying); });
}

std::string_view action_letter(std::string_view said) {
    if (contains_ignore_ascii_case(said, "created")) return "A";
    if (contains_ignore_ascii_case(said, "destroyed")) return "D";
    if (contains_ignore_ascii_case(said, "updated") || contains_ignore_ascii_case(said, "changed")) return "M";
    if (contains_ignore_ascii_case(said, "replaced")) return "R";
    return "*";
}

bool is_header_note(std::string_view trimmed) { return trimmed.starts_with("# (") && trimmed.ends_with(')'); }

bool is_resource_line(std::string_view line) {
    for (const std::string_view sign : {"-/+ ", "+/- ", "<= ", "+ ", "~ ", "- "}) {
        if (line.starts_with(sign)) {
            line = trim_start(line.substr(sign.size()));
            break;
        }
    }
    if (!line.starts_with("resource \"") && !line.starts_with("data \"")) return false;
    return trim_end(line).ends_with(" {") && std::count(line.begin(), line.end(), '"') == 4;
}

std::size_t closing_column(std::string_view written) {
    const std::size_t resource = written.find("resource \"");
    const std::size_t data = written.find("data \"");
    return std::min(resource, data);
}

std::size_t indentation(std::string_view written) {
    return written.size() - trim_start_spaces_tabs(written).size();
}

std::string_view without_sign(std::string_view trimmed) {
    for (const std::string_view sign : {"-/+ ", "+/- ", "<= ", "+ ", "~ ", "- "}) {
        if (trimmed.starts_with(sign)) return trim_start(trimmed.substr(sign.size()));
    }
    return trimmed;
}

bool is_block_structure(std::string_view trimmed) {
    const std::string_view text = without_sign(trimmed);
    return is_one_of(text, kClosers) || text == "{" || is_header_note(text);
}

bool is_block_line(std::string_view trimmed) {
    const std::string_view text = without_sign(trimmed);
    return is_block_structure(trimmed) || is_attribute(text) || is_value_item(text);
}

int block_nesting(std::string_view trimmed) {
    const std::string_view text = without_sign(trimmed);
    if (is_one_of(text, kClosers)) return -1;
    return text.ends_with('{') || text.ends_with('[') || text.ends_with('(') ? 1 : 0;
}

std::string_view heredoc_marker(std::string_view trimmed) {
    const std::string_view text = without_sign(trimmed);
    const std::size_t opens = text.rfind(" <<");
    if (opens == std::string_view::npos || !is_attribute(text)) return {};
    std::string_view marker = text.substr(opens + 3);
    if (marker.starts_with('-')) marker.remove_prefix(1);
    const bool word = !marker.empty() && std::all_of(marker.begin(), marker.end(), is_ascii_word_byte);
    return word ? marker : std::string_view{};
}

std::string without_alignment(std::string_view trimmed) {
    const std::size_t equals = trimmed.find(" = ");
    if (equals == std::string_view::npos) return std::string(trimmed);
    std::size_t run = equals;
    while (run > 0 && is_blank_or_tab(trimmed[run - 1])) --run;
    std::string aligned(trimmed.substr(0, run));
    aligned.append(trimmed.substr(equals));
    return aligned;
}

bool is_plan_counts_line(std::string_view line) {
    constexpr std::string_view kPlan = "Plan: ";
    if (!line.starts_with(kPlan)) return false;
    std::string_view rest = line.substr(kPlan.size());
    if (const std::optional<std::string_view> imported = after_count(rest, "import, ")) rest = *imported;
    for (const std::string_view count : {"add, ", "change, ", "destroy"}) {
        const std::optional<std::string_view> next = after_count(rest, count);
        if (!next) return false;
        rest = *next;
    }
    return true;
}

std::string plan_record(std::string_view trimmed) {
    Captures caps;
    if (!trimmed.starts_with("Plan:") || !g_plan_line->captures_at(trimmed, 0, caps)) return {};
    return fmt::format("PLAN: +{} ~{} -{}", *caps.get(1), *caps.get(2), *caps.get(3));
}

bool opens_plan(std::string_view trimmed) {
    if (trimmed == "Terraform will perform the following actions:" ||
        trimmed.starts_with("Terraform used the selected providers to generate the following execution")) {
        return true;
    }
    const std::string_view command = skip_shell_prompt(trimmed);
    return command.size() != trimmed.size() && trim_start(command).starts_with("terraform ");
}

}  // namespace brevora::terraform_plugin
