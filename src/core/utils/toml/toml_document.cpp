/*
 * Keeps a parsed toml++ table behind a pointer and turns it back into text on request, with parse
 * and write failures reported as an empty optional.
 */
#include "core/utils/toml/toml_document.hpp"

#include <toml++/toml.h>

#include <sstream>

#include "core/utils/toml/toml_nesting.hpp"

namespace brevora {

struct TomlDocument::Table {
    toml::table root;
};

TomlDocument::TomlDocument(std::unique_ptr<Table> table) : table_(std::move(table)) {}
// Defaulted here, where Table is complete, because destroying the unique_ptr needs the full type.
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

std::optional<TomlDocument> TomlDocument::parse(std::string_view text) {
    // Must come before toml::parse: the parser recurses as it nests, and no catch block can
    // recover from a stack overflow.
    if (find_overly_dotted_toml_line(text)) return std::nullopt;
    try {
        return TomlDocument(std::make_unique<Table>(Table{toml::parse(text)}));
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> TomlDocument::write() const {
    constexpr toml::format_flags kFlags = toml::toml_formatter::default_flags & ~toml::format_flags::indentation;
    try {
        std::ostringstream out;
        out << toml::toml_formatter(table_->root, kFlags);
        return std::move(out).str();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace brevora
