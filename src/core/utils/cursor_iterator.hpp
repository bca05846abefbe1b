// The forward iterator shared by the library's non-allocating text scanners (lines, words,
// characters): a scanner writes only a cursor, which knows its item and how to step on.
#pragma once

#include <cstddef>
#include <iterator>

namespace brevora {

// `Cursor` provides `value_type`, `const value_type& current() const`, `void advance()` and
// `operator==` (two cursors that stand at the same place); optionally `std::size_t offset()
// const`, the byte offset of the current item in the scanned text.
template <class Cursor>
class CursorIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Cursor::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    CursorIterator() = default;
    explicit CursorIterator(const Cursor& cursor) noexcept : cursor_(cursor) {}

    reference operator*() const noexcept { return cursor_.current(); }
    pointer operator->() const noexcept { return &cursor_.current(); }
    CursorIterator& operator++() noexcept {
        cursor_.advance();
        return *this;
    }
    CursorIterator operator++(int) noexcept {
        CursorIterator old = *this;
        cursor_.advance();
        return old;
    }
    bool operator==(const CursorIterator& other) const noexcept { return cursor_ == other.cursor_; }
    // Byte offset of the current item in the text.
    std::size_t offset() const noexcept { return cursor_.offset(); }

private:
    Cursor cursor_;
};

}  // namespace brevora
