#pragma once
// Lines of a text, one at a time, without their terminators: "\n", "\r\n", and a lone "\r"
// only in a tail that holds no "\n" at all.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

struct StreamLine {
    std::string_view text;          // without the terminator; borrows the iterated text
    std::uint64_t offset = 0;       // byte offset of the line's first byte
    std::uint64_t line_number = 0;  // 1-based
    bool terminated = false;        // a line terminator followed the line
};

// Single pass over a borrowed text; the text must outlive the iterator and its lines.
class LineIter {
public:
    explicit LineIter(std::string_view text) noexcept : text_(text) {}

    // The next line, or nothing at the end of the text. Inline: it runs once per input line.
    std::optional<StreamLine> next() noexcept {
        const std::size_t size = text_.size();
        const std::size_t at = position_;
        if (at >= size) return std::nullopt;
        const char* const begin = text_.data() + at;
        const std::size_t rest = size - at;
        StreamLine line{{}, at, next_line_number_++, true};
        const void* const lf = no_line_feed_left_ ? nullptr : std::memchr(begin, '\n', rest);
        if (lf != nullptr) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
            position_ = at + length + 1;
            if (length > 0 && begin[length - 1] == '\r') --length;
            line.text = std::string_view(begin, length);
            return line;
        }
        return after_last_line_feed(line, begin, rest);
    }

private:
    // The line that begins at `begin` where no "\n" is left: ended by a lone "\r" or the text.
    StreamLine after_last_line_feed(StreamLine line, const char* begin, std::size_t rest) noexcept;

    std::string_view text_;
    std::uint64_t position_ = 0;
    std::uint64_t next_line_number_ = 1;
    bool no_line_feed_left_ = false;  // the rest holds no "\n": only "\r" ends lines now
};

// The line as one block: its text and, when terminated, one "\n" (whatever its terminator
// was). A view of the iterated text where a bare "\n" ended the line, else built in `scratch`.
// The line comes from a LineIter, so a terminated line's terminator follows its text.
std::string_view line_block(const StreamLine& line, std::string& scratch);

// The text as its lines read: each line followed by "\n" when a terminator followed it, so a
// CR LF, and a lone "\r" that ends a line, become "\n"; a "\r" inside a line stays. Only its
// first `limit` bytes, when given: the lines after them are not read.
std::string text_of_lines(std::string_view text, std::size_t limit = std::string::npos);

}  // namespace brevora
