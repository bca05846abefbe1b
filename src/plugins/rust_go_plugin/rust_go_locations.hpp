#pragma once
// The location lines of cargo and go output that the rust_go plugin writes compactly and restores:
// the cargo location ('  --> src/main.rs:4:18'), the goroutine header ('goroutine 1 [running]:')
// and the go stack frame ('\t/usr/local/go/src/runtime/panic.go:914 +0x1f3').

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;

// Which of the three kinds a line is, tried in this order; every test copies nothing.
bool is_cargo_location_line(std::string_view line);
bool is_goroutine_header_line(std::string_view line);
bool is_go_frame_line(std::string_view line);
// A go frame as the go tool prints it: its file a path without blanks, behind a tab, or behind
// blanks when it is a ".go" file ('\t/app/main.go:12 +0x1d'). A sanitizer's frame has the shape of
// a go frame with words before its file ('    #0 0x55d1 in sum /src/sum.c:3'), and so has an
// indented 'lib/shop.rb:42' of another tool.
bool is_go_tool_frame_line(std::string_view line);

// Appends the compact form of a location line (its file in reference form with a manager; a
// goroutine header with single blanks; a go tool's frame indented by one tab with one blank before
// its offset) and answers true; false, appending nothing, for any other line.
bool append_compact_location(std::string_view line, DictionaryManager* manager, std::string& out);

// Appends a cargo location or go frame line with the references of its file group expanded and
// every other byte as it stands, and answers true; false for any other line and for one whose
// file holds no reference the dictionary expands.
bool append_expanded_location(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora
