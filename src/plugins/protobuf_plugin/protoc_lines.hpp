#pragma once
// The lines the protocol-buffer compiler writes, read as it writes them: its diagnostics
// ("api/order.proto:12:5: \"Foo\" is not defined."), its version line, a missing input file, a
// code generator that failed. A grep hit in a .proto file ("api/order.proto:12:message Foo {")
// is none of them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora {

struct ProtocDiagnostic {
    std::string_view file;
    std::string_view line;
    bool is_error = false;
    std::string_view message;
};

// The diagnostic of a trimmed line: a .proto file's path (no colon, no white space), ":", the
// line number, optionally ":" and the column, ":", one blank, then the message, which opens with
// "warning: " for a warning and with "error: " or no kind word for an error. A message that
// opens with a kind word in another letter case, or with white space, makes no diagnostic.
std::optional<ProtocDiagnostic> parse_protoc_diagnostic(std::string_view t) noexcept;

// The kinds of the compiler's lines that a claim counts.
enum class ProtocForm : std::uint8_t {
    none,
    command,       // "protoc --cpp_out=out order.proto" (read by the caller, which knows the prompt)
    error,         // "order.proto:5:3: Expected \";\"."
    warning,       // "item.proto:3:1: warning: Import money.proto is unused."
    missing_file,  // "money.proto: File not found."
    version,       // "libprotoc 3.21.12"
    generator,     // "protoc-gen-go: program not found or is not executable", "--go_out: protoc-gen-go: Plugin failed ..."
};

// The form of a line (white space around it removed), other than the command.
ProtocForm protoc_line_form(std::string_view t) noexcept;

// Whether a command (the line behind its prompt) runs the compiler: "protoc" as its first word.
bool runs_protoc(std::string_view command) noexcept;

// The compiler's version line, "libprotoc " and a version number.
bool is_protoc_version_line(std::string_view t) noexcept;

}  // namespace brevora
