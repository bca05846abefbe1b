#pragma once
// What a redaction replaced: the ranges of the text it was given and what each became, followed
// through the rules that rewrite the text one after another.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cow_text.hpp"

namespace brevora {

// The bytes [from, to) of a text became `text`.
struct RedactionEdit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;
};

// Follows a text through rewrites that each replace ranges of the text before them, and tells
// which range of the first text each replaced range of the last text stands for. A replacement
// that overlaps earlier ones takes them in.
class EditTrail {
public:
    // One replacement of the rewrite under way: `by`, written at `written_at` of the text the
    // rewrite writes, took the place of `bytes`, which stood at `from` of the text it rewrites.
    // Bytes that the two share at their starts and their ends count as kept. Replacements come in
    // the order of the text and do not overlap.
    void replaced(std::size_t from, std::string_view bytes, std::size_t written_at, std::string_view by);
    // Ends the rewrite under way.
    void end_rewrite();
    // The replacements, in the order of the first text, each with the bytes of `last` (the text
    // the last rewrite wrote) that took its place.
    std::vector<RedactionEdit> edits(std::string_view last) const;

private:
    // A replaced range of the first text, [from, to), and the bytes that now stand for it,
    // [at, end) of the current text; while a rewrite is under way, a replaced range of the current
    // text and the bytes of the written one.
    struct Span {
        std::size_t from;
        std::size_t to;
        std::size_t at;
        std::size_t end;
    };

    std::vector<Span> spans_;
    std::vector<Span> pending_;
};

// Writes a text anew with some of its ranges replaced, allocating only once a range is replaced,
// and tells `trail`, when there is one, what it replaced.
class TextRewriter {
public:
    TextRewriter(std::string_view text, EditTrail* trail) : text_(text), trail_(trail) {}
    // Replaces [from, to) by `by`; ranges come in the order of the text and do not overlap.
    void replace(std::size_t from, std::size_t to, std::string_view by);
    // The text written, borrowed when nothing was replaced; the trail's rewrite ends.
    CowText finish() &&;

private:
    std::string_view text_;
    EditTrail* trail_;
    std::string out_;
    std::size_t copied_ = 0;
    bool replaced_ = false;
};

// `text` with `edits` (in the order of the text, not overlapping) applied.
std::string apply_edits(std::string_view text, const std::vector<RedactionEdit>& edits);

// The edits of `first` (in order, not overlapping) joined with `more` (any order, possibly
// overlapping): edits that overlap, or an empty one inside another, become one edit over all of
// their bytes, written as the edits of `first` among them (one after the other), or as the
// earliest of `more` when none of `first` is among them.
std::vector<RedactionEdit> join_edits(std::vector<RedactionEdit> first, std::vector<RedactionEdit> more);

}  // namespace brevora
