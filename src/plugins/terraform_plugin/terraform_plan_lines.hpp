#pragma once
// The lines of a terraform plan as terraform writes them: a resource's header, the line that
// opens its block, the lines inside the block, and the plan's counts.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora::terraform_plugin {

// A resource address: letters, digits and "_./-[]\"" (an index key may hold a path). Inline: the
// claims ask it of every progress line.
inline bool is_resource_address(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '/' || c == '-' || c == '[' || c == ']' ||
               c == '"';
    });
}

// "# aws_instance.web will be created", "# aws_db.main must be replaced" or "# x is tainted, so
// must be replaced", trimmed.
bool is_resource_header(std::string_view line);

// The address of a resource header and what the header says of it after the address.
struct HeaderParts {
    std::string_view address;
    std::string_view said;
};
HeaderParts header_parts(std::string_view header);

// The record letter of what a header says of its resource: "A" created, "D" destroyed, "M"
// updated or changed, "R" replaced, "*" any other action (tested in that order).
std::string_view action_letter(std::string_view said);

// A note under a header, before its block: "# (because aws_x.y is not in configuration)".
bool is_header_note(std::string_view trimmed);

// 'resource "aws_instance" "web" {' behind an action sign ("+", "~", "-", "-/+", "+/-", "<="),
// or a data source's "data" line, trimmed.
bool is_resource_line(std::string_view line);

// The column at which terraform writes the brace that closes a resource line's block: that of the
// word "resource" or "data" after the action sign.
std::size_t closing_column(std::string_view written);

// The number of blanks and tabs a line opens with.
std::size_t indentation(std::string_view written);

// The line without the action sign that opens it ("+ ", "~ ", "- ", "-/+ ", "+/- ", "<= ").
std::string_view without_sign(std::string_view trimmed);

// A line inside a resource's block, trimmed: an attribute ("+ name = value", '"key" = value'), a
// nested block's opening ("+ public_net {") or its closing ("}", "]", ")"), an item of a list
// ('+ "a",', "(known after apply)"), or a note ("# (3 unchanged attributes hidden)").
bool is_block_line(std::string_view trimmed);

// Whether a block line holds only structure: a closing brace, bracket or parenthesis, an opening
// "{" of an item, or a note.
bool is_block_structure(std::string_view trimmed);

// What a block line does to the nesting inside a block: 1 where it opens a nested block, a list or
// a call ("+ tags = {", "+ ports = [", "jsonencode("), -1 where it closes one ("}", "],"), else 0.
int block_nesting(std::string_view trimmed);

// The marker that ends the heredoc an attribute opens ("EOT" of "+ script = <<-EOT"); empty
// when it opens none.
std::string_view heredoc_marker(std::string_view trimmed);

// A block line with the blanks that align its "=" under those of its neighbours made one blank,
// trimmed: "+ name         = \"web\"" gives "+ name = \"web\"".
std::string without_alignment(std::string_view trimmed);

// "Plan: 1 to add, 0 to change, 2 to destroy.", with "N to import, " before the counts of a plan
// that imports.
bool is_plan_counts_line(std::string_view line);

// The record of a plan's counts line ("PLAN: +a ~c -d"), or empty when it is none (such as a
// plan that imports).
std::string plan_record(std::string_view trimmed);

// A line that opens a plan's report: its headings, or a terraform command line.
bool opens_plan(std::string_view trimmed);

}  // namespace brevora::terraform_plugin
