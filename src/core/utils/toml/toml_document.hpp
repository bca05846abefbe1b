// A TOML document (over toml++): parsed from a whole text or not at all, and written back in
// document form, each table under its own "[header]" line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

class TomlDocument {
public:
    // The document, or nothing when the text is not valid TOML (invalid UTF-8, nesting beyond
    // the parser's limit and lines of more dots than find_overly_dotted_toml_line allows included).
    static std::optional<TomlDocument> parse(std::string_view text);

    TomlDocument(TomlDocument&&) noexcept;
    TomlDocument& operator=(TomlDocument&&) noexcept;
    ~TomlDocument();

    // The writer's layout: keys in byte order, no indentation, no comments, tables and arrays of
    // tables under header lines. Nothing should the writer fail.
    std::optional<std::string> write() const;

private:
    struct Table;  // the parsed table, kept out of this header
    explicit TomlDocument(std::unique_ptr<Table> table);

    std::unique_ptr<Table> table_;
};

}  // namespace brevora
