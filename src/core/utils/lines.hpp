// The ways a text is cut into lines, as views into the text.
// Each model has a non-allocating range (with byte offsets) and a list form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "core/utils/cursor_iterator.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

enum class LineModel {
    // Split at "\n"; one "\r" right before the "\n" goes with it; a text ending
    // in "\n" has no empty last line; a last line without "\n" keeps a "\r".
    // "a\r\nb" -> [a, b]; "a\n\n" -> [a, ""]; "" -> []; "a\r" -> ["a\r"].
    Lines,
    // As Lines, then every "\r" left at the end of a line is removed.
    // "a\r\r\nb\r" -> [a, b].
    LinesTrimCr,
    // As Lines, but a last line without "\n" also loses one final "\r".
    // "a\r\r\nb\r\r" -> ["a\r", "b\r"]; "a\r" -> [a].
    LinesDropOneCr,
    // Every "\n" separates two pieces; nothing else is removed.
    // "" -> [""]; "a\n" -> [a, ""]; "a\r\nb" -> ["a\r", b].
    SplitLf,
    // As Lines, but each line keeps its "\n" (and the "\r" before it), so
    // the pieces concatenate to the text. "a\r\nb" -> ["a\r\n", b].
    Inclusive,
};

class LineRange {
public:
    class Cursor {
    public:
        using value_type = std::string_view;

        Cursor() = default;
        // The first line of `text`; `feeds`, when not empty, holds the offsets of all of its
        // line feeds in order, which are then read instead of searched for.
        Cursor(std::string_view text, LineModel model, std::span<const std::uint32_t> feeds = {}) noexcept;
        // The end position.
        Cursor(std::string_view text, LineModel model, std::nullptr_t) noexcept;

        const std::string_view& current() const noexcept { return line_; }
        void advance() noexcept {
            if (next_ == kNoNext) {
                at_end_ = true;
                start_ = text_.size();
                line_ = {};
                return;
            }
            start_ = next_;
            load();
        }
        bool operator==(const Cursor& other) const noexcept {
            return start_ == other.start_ && at_end_ == other.at_end_;
        }
        // Byte offset of the current line's first byte in the text.
        std::size_t offset() const noexcept { return start_; }

    private:
        static constexpr std::size_t kNoNext = std::string_view::npos;

        // Reads the line at start_ (inline, as most lines are short and the callers many).
        void load() noexcept {
            const char* const data = text_.data();
            const std::size_t size = text_.size();
            if (start_ >= size && model_ != LineModel::SplitLf) {
                at_end_ = true;
                start_ = size;
                next_ = kNoNext;
                line_ = {};
                return;
            }
            const char* const begin = data + start_;
            const void* const lf = next_feed(begin, size);
            const char* end = static_cast<const char*>(lf);
            if (lf == nullptr) {
                end = data + size;
                next_ = kNoNext;
                if (model_ == LineModel::LinesDropOneCr && end > begin && end[-1] == '\r') --end;
            } else {
                next_ = static_cast<std::size_t>(end - data) + 1;
                if (model_ == LineModel::Inclusive) {
                    ++end;
                } else if (model_ != LineModel::SplitLf && end > begin && end[-1] == '\r') {
                    --end;
                }
            }
            if (model_ == LineModel::LinesTrimCr) {
                while (end > begin && end[-1] == '\r') --end;
            }
            line_ = std::string_view(begin, static_cast<std::size_t>(end - begin));
        }

        // The first line feed at or after start_, or null.
        const void* next_feed(const char* begin, std::size_t size) noexcept {
            if (feed_ == nullptr) return start_ < size ? std::memchr(begin, '\n', size - start_) : nullptr;
            return feed_ != feeds_end_ ? text_.data() + *feed_++ : nullptr;
        }

        std::string_view text_;
        LineModel model_ = LineModel::Lines;
        // The text's line feeds not reached yet, when they were found beforehand; else null.
        const std::uint32_t* feed_ = nullptr;
        const std::uint32_t* feeds_end_ = nullptr;
        std::size_t start_ = 0;  // offset of the current line
        std::size_t next_ = 0;   // offset just past its terminator
        bool at_end_ = true;
        std::string_view line_;
    };

    using iterator = CursorIterator<Cursor>;

    LineRange(std::string_view text, LineModel model) noexcept : text_(text), model_(model) {}
    // The lines of `text` read from `feeds`, the offsets of all of its line feeds in order (a
    // LineTable's), instead of searched for.
    LineRange(std::string_view text, LineModel model, std::span<const std::uint32_t> feeds) noexcept
        : text_(text), model_(model), feeds_(feeds) {}
    iterator begin() const noexcept { return iterator(Cursor(text_, model_, feeds_)); }
    iterator end() const noexcept { return iterator(Cursor(text_, model_, nullptr)); }

private:
    std::string_view text_;
    LineModel model_;
    std::span<const std::uint32_t> feeds_;
};

inline LineRange lines(std::string_view text) noexcept {
    return LineRange(text, LineModel::Lines);
}
inline LineRange lines_trim_cr(std::string_view text) noexcept {
    return LineRange(text, LineModel::LinesTrimCr);
}
inline LineRange lines_drop_one_cr(std::string_view text) noexcept {
    return LineRange(text, LineModel::LinesDropOneCr);
}
inline LineRange lf_pieces(std::string_view text) noexcept {
    return LineRange(text, LineModel::SplitLf);
}
inline LineRange lines_inclusive(std::string_view text) noexcept {
    return LineRange(text, LineModel::Inclusive);
}

// Calls `on_line(trimmed)` for every line of `text` (the Lines model) that is not blank, with
// its Unicode white space trimmed at both ends.
template <class OnLine>
void for_each_trimmed_line(std::string_view text, OnLine&& on_line) {
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (!line.empty()) on_line(line);
    }
}

// `feeds`, when not empty, holds the offsets of all line feeds of `text` in order (a LineTable's).
std::vector<std::string_view> split_lines(std::string_view text, std::span<const std::uint32_t> feeds = {});
std::vector<std::string_view> split_lines_trim_cr(std::string_view text);
std::vector<std::string_view> split_lines_drop_one_cr(std::string_view text);
std::vector<std::string_view> split_lf(std::string_view text);
std::vector<std::string_view> split_lines_inclusive(std::string_view text);

// Number of lines of the Lines model (also that of LinesTrimCr, LinesDropOneCr and Inclusive).
std::size_t line_count(std::string_view text) noexcept;

}  // namespace brevora
