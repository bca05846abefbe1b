#pragma once
// The white space between adjacent tags of a markup text: indentation between block tags goes,
// white space beside an inline tag is text and stays, the content of literal elements is kept.

#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

// The text with the white space between two adjacent tags rewritten: removed where neither tag
// is of an inline element (an XML document's elements and HTML's block elements, comments,
// declarations); where one is ("<em>failed</em> <strong>3</strong>"), kept as its first line end
// when it holds one, else as one blank. The content of "pre", "textarea", "code", "script" and
// "style" elements, of comments and of character-data sections stays as written, and so does
// everything from a construct that is not closed to the end. The lines of a pytest collection
// listing ("<Module test_x.py>", "  <Function test_a>") are text, not tags: they and the white
// space around them stay. Borrows the text when nothing changes.
CowText compact_blanks_between_tags(std::string_view text);

}  // namespace brevora
