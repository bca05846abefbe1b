#pragma once
// The two rewrites of the dotnet plugin: .NET stack frames in one short form without argument
// lists ('  at Shop.Cart.Total(...) in C:\src\Cart.cs:line 12'), and C# compiler errors in one
// spacing ('Cart.cs(12,5): error CS0103: message').

#include <string>
#include <string_view>

#include "core/utils/lines.hpp"

namespace brevora {

// Whether the text holds a stack frame ("at Method(...)" at the start of a line, after white space).
bool has_stack_frame(std::string_view text);
// The same, with the text's lines as given (read from a slice's line table).
bool has_stack_frame(std::string_view text, const LineRange& text_lines);
// Whether the text holds a C# compiler error ("file(line,col): error CS0000: message").
bool has_csharp_error(std::string_view text);

// The text rebuilt line by line, every line followed by "\n": a frame line as "  at <method>(...)"
// with " in <file>:line <n>" when it names its location, any other line unchanged. A location
// after the argument list is kept even when its path holds ")".
std::string rewrite_stack_frames(std::string_view text);
// The same, with the text's lines as given.
std::string rewrite_stack_frames(std::string_view text, const LineRange& text_lines);

// The text with every C# compiler error written "<file>(<line>,<col>): error <code>: <message>",
// one blank in each gap; an error whose parts stood on two lines then stands on one.
std::string rewrite_csharp_errors(std::string_view text);

}  // namespace brevora
