#pragma once
// Which lines of a text belong to a PEM private-key block: from its BEGIN line to its END line,
// or, for a block without END line, the body lines after its BEGIN line. Such a block is
// redacted only as a whole, so its lines must reach one slice together.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/redaction/redaction_edits.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

// Whether `line` (its line end excluded; a "\r" before it is allowed) may stand in the body of
// a private-key block: blank, Base64 characters and "=" alone, or a PEM header line
// ("Proc-Type:", "DEK-Info:"), with blanks around it.
bool is_private_key_body_line(std::string_view line) noexcept;

// What stands around the key material on a BEGIN line: the text before the marker (a log
// prefix such as "web-1  | " or "{\"log\":\"") and the text after the marker and the material
// that follows it on its line, without the blanks at its ends.
struct KeyLineShape {
    std::string_view prefix;
    std::string_view tail;
};

// The shape of `line`, a BEGIN line whose marker starts at `marker` and ends at `marker_end`.
KeyLineShape begin_line_shape(std::string_view line, std::size_t marker, std::size_t marker_end) noexcept;

// The key material of `line` when it is a key line of the block that a BEGIN line of `shape`
// begins, as [from, to) of the line (empty for a blank one): a body line, or the same prefix as
// the BEGIN line (runs of digits, as in time stamps, may differ in value and length), Base64
// characters, "=" and "\" (escaped line ends) of any length, then nothing but blanks or the
// BEGIN line's tail (again up to its digits). A log message with blanks, or another prefix, ends
// the key lines; so does, behind a prefix, the key's last line, padded with "=" (`after_last_line`:
// the key line before this one was such a line). Nothing when it is no key line.
std::optional<ByteRange> key_line_material(std::string_view line, const KeyLineShape& shape,
                                           bool after_last_line) noexcept;

// `text` with every private-key BEGIN marker that no END marker follows replaced by "[PK]",
// together with the key material of its block: the Base64 characters, "=" and "\" right after
// the marker on its line (a key written with escaped line ends), and the key lines after that
// line (key_line_material) up to the last one that is not blank. The key lines go with the
// last marker of the line; when other text follows that marker on its line, they become a
// "[PK]" of their own. Borrowed when the text holds no such marker. `trail`, when given, is told
// what was replaced.
CowText redact_unended_private_keys(std::string_view text, EditTrail* trail = nullptr);

// Whether `text` holds the marker of a private-key boundary line ("PRIVATE KEY-----").
bool holds_private_key_marker(std::string_view text);

// Whether a private-key block of `text` holds more than its BEGIN line (PrivateKeyLines).
bool holds_private_key_lines(std::string_view text);

// Follows one text's lines in order; confined to one thread.
class PrivateKeyLines {
public:
    // Whether `line`, the next line of the text, lies within a private-key block (its BEGIN
    // and END lines included). A block that has no END line holds every line after its BEGIN
    // line. A line is a key line (in_body) as written or with its terminal escapes removed.
    bool within(std::string_view line) {
        if (!marker_ahead_) return false;  // no block is open, so began_ is false already
        return search_within(line);
    }
    // Tells whether the lines to come, until told again, may hold a marker: false only for lines
    // of a text without one (holds_private_key_marker). While no block is open, such lines lie
    // outside any block, and none of them is searched.
    void expect_markers(bool may_hold) noexcept { marker_ahead_ = may_hold || open_; }
    // Whether the lines so far leave a block open.
    bool open() const noexcept { return open_; }
    // Whether a block is open and every line since its BEGIN line is a key line
    // (key_line_material): the lines that belong to the block even when no END line ever follows.
    bool in_body() const noexcept { return open_ && body_; }
    // Whether the last line began a block.
    bool began() const noexcept { return began_; }

private:
    bool search_within(std::string_view line);

    bool open_ = false;   // a BEGIN line came and its END line has not yet
    bool body_ = false;   // every line since that BEGIN line is a key line
    bool began_ = false;  // the last line was that BEGIN line
    bool marker_ahead_ = true;  // a line to come may hold a marker
    std::string prefix_;  // the shape of that BEGIN line (KeyLineShape)
    std::string tail_;
    bool after_last_line_ = false;  // the last key line was padded with "=" (key_line_material)
};

// Where a cut of `text` at the line start `cut` should go so that no private-key block is
// parted: after the END line of the block that the lines from `from` to `cut` leave open,
// when that line ends before `limit`; past the body lines of a block whose body the cut falls
// in, however far they reach; otherwise `cut` itself.
std::size_t cut_past_private_key(std::string_view text, std::size_t from, std::size_t cut, std::size_t limit);

// The offsets where the marker of a private-key boundary line ("PRIVATE KEY-----") starts in
// `text`, in ascending order.
std::vector<std::size_t> private_key_markers(std::string_view text);
inline constexpr std::size_t kPrivateKeyMarkerLength = 16;

// cut_past_private_key with the markers of `text` found beforehand (private_key_markers), so
// that a text cut many times is not searched again for every cut.
std::size_t cut_past_private_key(std::string_view text, std::span<const std::size_t> markers, std::size_t from,
                                 std::size_t cut, std::size_t limit);

}  // namespace brevora
