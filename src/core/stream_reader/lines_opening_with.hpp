#pragma once
// The lines of a text that begin with one given byte, as LineIter reads the text's lines; the
// lines between them are passed over sixteen bytes a step instead of being read one by one.

#include <cstddef>
#include <optional>
#include <string_view>

namespace brevora {

// Single pass over a borrowed text; the text must outlive the iterator and its lines.
class LinesOpeningWith {
public:
    // `first` is neither "\n" nor "\r".
    LinesOpeningWith(std::string_view text, char first) noexcept : text_(text), first_(first) {}

    // The next line that begins with the byte, without its terminator, or nothing at the end.
    std::optional<std::string_view> next() noexcept;

private:
    // The start of the next line from `position_` on that begins with the byte, or npos.
    std::size_t next_start() noexcept;

    std::string_view text_;
    char first_;
    std::size_t position_ = 0;  // the start of a line not looked at yet
    bool in_tail_ = false;      // past the last "\n": only a lone "\r" ends lines now
};

}  // namespace brevora
