#pragma once
// The kind of a slice, one byte, and its names as framework detection files
// write them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora {

enum class SliceType : std::uint8_t {
    Line,
    Paragraph,
    CodeBlock,
    HtmlBlock,
    JsonBlock,
    XmlBlock,
    SqlBlock,
    StackTrace,
    LogBlock,
    TemplateBlock,
    VueComponent,
    ReactComponent,
    AngularComponent,
    SvelteComponent,
    JinjaTemplate,
    ThymeleafTemplate,
    FreemarkerTemplate,
    ERBTemplate,
    RazorTemplate,
    BladeTemplate,
    HandlebarsTemplate,
    Binary,
    GitDiffBlock,
    Unknown,
};

// The 24 names, indexed by the kind's value.
inline constexpr std::array<std::string_view, 24> kSliceTypeNames = {
    "Line", "Paragraph", "CodeBlock", "HtmlBlock",
    "JsonBlock", "XmlBlock", "SqlBlock", "StackTrace",
    "LogBlock", "TemplateBlock", "VueComponent", "ReactComponent",
    "AngularComponent", "SvelteComponent", "JinjaTemplate", "ThymeleafTemplate",
    "FreemarkerTemplate", "ERBTemplate", "RazorTemplate", "BladeTemplate",
    "HandlebarsTemplate", "Binary", "GitDiffBlock", "Unknown",
};

constexpr std::string_view slice_type_name(SliceType kind) {
    return kSliceTypeNames[static_cast<std::size_t>(kind)];
}

// The kind written exactly (case-sensitive) as `name`, or nothing.
constexpr std::optional<SliceType> slice_type_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kSliceTypeNames.size(); ++i) {
        if (kSliceTypeNames[i] == name) return static_cast<SliceType>(i);
    }
    return std::nullopt;
}

}  // namespace brevora
