#pragma once
// Which lines of a text belong to a PEM private-key block, from its BEGIN line to its END
// line: such a block is redacted only as a whole, so its lines must reach one slice together.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace brevora {

// Follows one text's lines in order; confined to one thread.
class PrivateKeyLines {
public:
    // Whether `line`, the next line of the text, lies within a private-key block (its BEGIN
    // and END lines included).
    bool within(std::string_view line) noexcept;
    // Whether the lines so far leave a block open.
    bool open() const noexcept { return open_; }

private:
    bool open_ = false;  // a BEGIN line came and its END line has not yet
};

// Where a cut of `text` at the line start `cut` should go so that no private-key block is
// parted: after the END line of the block that the lines from `from` to `cut` leave open,
// when that line ends before `limit`; otherwise `cut` itself.
std::size_t cut_past_private_key(std::string_view text, std::size_t from, std::size_t cut, std::size_t limit) noexcept;

// The offsets where the marker of a private-key boundary line ("PRIVATE KEY-----") starts in
// `text`, in ascending order.
std::vector<std::size_t> private_key_markers(std::string_view text);
inline constexpr std::size_t kPrivateKeyMarkerLength = 16;

// cut_past_private_key with the markers of `text` found beforehand (private_key_markers), so
// that a text cut many times is not searched again for every cut.
std::size_t cut_past_private_key(std::string_view text, std::span<const std::size_t> markers, std::size_t from,
                                 std::size_t cut, std::size_t limit) noexcept;

}  // namespace brevora
