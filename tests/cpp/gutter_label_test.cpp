#include "plugins/plugin_common/gutter_label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace brevora {
namespace {

TEST(GutterLabel, TheTextBesideTheMarksOfAGutterLine) {
    const struct {
        std::string_view line;
        std::string_view label;
    } cases[] = {
        // rustc and clippy: the text after the carets or dashes.
        {"  |         ^^^ expected `u32`, found `&str`", "expected `u32`, found `&str`"},
        {"   | ------------ method `describe` not found for this struct",
         "method `describe` not found for this struct"},
        {"   |                    ^^^^^^^^ help: try: `or_default()`", "help: try: `or_default()`"},
        {"  |                ------   ^- help: try using a conversion method: `.to_string()`",
         "help: try using a conversion method: `.to_string()`"},
        {"  |              ^ `T` cannot be formatted with the default formatter",
         "`T` cannot be formatted with the default formatter"},
        {"  |                |        expected struct `String`, found integer",
         "expected struct `String`, found integer"},
        {"  |              |", ""},
        {"  |          +++++++++++++++++++", ""},
        {"  |  _____^", ""},
        {"  | |_____^", ""},
        {"  |", ""},
        {"|", ""},
        // gcc: carets and tildes alone; types or a suggested replacement under them, marks
        // written against a replacement included.
        {"      |         ^~~", ""},
        {"      |              int   long int", "int   long int"},
        {"      |             %ld", "%ld"},
        {"      |      ->", "->"},
        {"\t|\t^", ""},
        // A numbered source line, or any line that does not start with the gutter, is none.
        {"12 |     let x: i32 = 5;", ""},
        {"  = note: `#[warn(unused_variables)]` on by default", ""},
        {"x | y", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gutter_label(c.line), c.label) << c.line;
}

TEST(GutterLabel, ALabelLineKeepsTheGutterAndTheLabel) {
    std::string out = "kept\n";
    const std::string_view line = "   |     ^^^^ expected `u32`, found `&str`";
    append_label_line(line, gutter_label(line), out);
    EXPECT_EQ(out, "kept\n   | expected `u32`, found `&str`");
}

}  // namespace
}  // namespace brevora
