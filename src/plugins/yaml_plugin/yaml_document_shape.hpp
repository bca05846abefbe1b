#pragma once
// Whether a slice is a whole YAML document of data: it neither begins nor ends inside a
// structure whose rest lies in another slice, and it is no list of prose that happens to parse.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/lines.hpp"
#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

// The first of the text's lines that is neither blank nor a comment is indented: the text begins
// inside a structure (a docstring's "Args:" block, the diagnostics of a test report).
bool begins_inside_structure(const LineRange& text_lines) noexcept;

// The text's first line opens a plain scalar that is no key: it begins with an ASCII letter, a
// digit or "$", and no colon in it stands before white space or the line's end (nor a lone
// carriage return, which would end the line for a YAML reader). A key stands on one line with
// its colon, so the document, if the text parses at all, is that scalar run on over the lines
// that follow: neither a mapping nor a sequence.
bool opens_with_plain_scalar(std::string_view text) noexcept;

// The last line that is neither blank nor a comment opens a value that it does not hold: a key
// without a value ("actual:", "- name:"), an item marker alone ("-"), or a block scalar header
// ("stack: |-"): the value follows beyond the text.
bool ends_before_its_value(std::string_view text) noexcept;

// Most key lines of the text's lines put white space between the key and its colon ("pr     :
// Manage pull requests."), or pad the value after it into a column ("Tests:       1 failed",
// "Date:   Tue Apr 9"): a listing aligned for reading, as a help text lists its commands and a tool
// its summary or a commit's header, which no YAML writer writes.
bool is_aligned_listing(const LineRange& text_lines) noexcept;

// The document is a mapping whose values are all plain scalars ("Tests: 4 passed", "configfile:
// setup.cfg", "Date: Tue Apr 9"): lines of the "name: value" form, which a tool's header, summary
// or listing prints as much as a YAML file holds them, with no sequence, nesting or tag that only
// YAML writes.
bool is_flat_mapping(const YamlValue& document) noexcept;

// The document is a list (a sequence, or a mapping whose values are all sequences, as a
// changelog's headings over their bullets read) and most of its items are prose: three or more
// words before any colon ("Fix the crash on empty files"), or a single "scope: message" entry
// whose message holds three or more words ("apt: fix the progress bar").
bool is_prose_list(const YamlValue& document) noexcept;

// One past the colon of "key:" opening `rest`: a run of ASCII letters, digits, "_" and "-", white
// space, then the colon; none where `rest` does not open so. Each run is taken whole, as no byte
// of one may stand in the next.
std::optional<std::size_t> key_colon_end(std::string_view rest) noexcept;

}  // namespace brevora
