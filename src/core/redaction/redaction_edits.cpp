/*
 * Records which byte ranges a chain of text rewrites replaced and maps them back to offsets in the
 * first text. TextRewriter copies a text with ranges swapped and reports each swap to an
 * EditTrail, which queues it in pending_. end_rewrite merges that queue into spans_, so it has to
 * run after each rewrite and before edits reads the result. join_edits settles two edit lists over
 * one text into the single ordered list that apply_edits needs.
 */
#include "core/redaction/redaction_edits.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace brevora {

namespace {

// Whether two ranges share a byte, or an empty one stands strictly inside the other.
constexpr bool overlap(std::size_t a_from, std::size_t a_to, std::size_t b_from, std::size_t b_to) noexcept {
    // Ranges that only touch do not overlap: [3,5) and [5,8) fail on 5 < 5. The empty [5,5)
    // overlaps [3,8) but not [5,8).
    return a_from < b_to && b_from < a_to;
}

constexpr std::size_t moved(std::size_t at, std::ptrdiff_t by) noexcept {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + by);
}

constexpr std::ptrdiff_t length_change(std::size_t from, std::size_t to, std::size_t at, std::size_t end) noexcept {
    return static_cast<std::ptrdiff_t>(end - at) - static_cast<std::ptrdiff_t>(to - from);
}

}  // namespace

void EditTrail::replaced(std::size_t from, std::string_view bytes, std::size_t written_at, std::string_view by) {
    std::size_t kept = 0;
    while (kept < bytes.size() && kept < by.size() && bytes[kept] == by[kept]) ++kept;
    bytes.remove_prefix(kept);
    by.remove_prefix(kept);
    // The common end is counted on what the prefix trim left, so no byte is kept twice: "abab"
    // replaced by "ab" keeps its first two bytes and records the last two as removed.
    std::size_t kept_end = 0;
    while (kept_end < bytes.size() && kept_end < by.size() &&
           bytes[bytes.size() - 1 - kept_end] == by[by.size() - 1 - kept_end]) {
        ++kept_end;
    }
    bytes.remove_suffix(kept_end);
    by.remove_suffix(kept_end);
    if (bytes.empty() && by.empty()) return;  // nothing changed
    from += kept;
    written_at += kept;
    pending_.push_back({from, from + bytes.size(), written_at, written_at + by.size()});
}

void EditTrail::end_rewrite() {
    if (pending_.empty()) return;
    std::vector<Span> joined;
    joined.reserve(spans_.size() + pending_.size());
    std::size_t next_span = 0;
    std::size_t next_change = 0;
    std::ptrdiff_t shift = 0;  // written minus current, past the replacements taken so far
    std::ptrdiff_t grown = 0;  // current minus first, past the spans taken so far
    while (next_change < pending_.size()) {
        const Span& change = pending_[next_change];
        // A span before the replacement, which it does not touch, keeps its first bytes.
        if (next_span < spans_.size() && spans_[next_span].end <= change.from &&
            !overlap(spans_[next_span].at, spans_[next_span].end, change.from, change.to)) {
            Span span = spans_[next_span++];
            grown += length_change(span.from, span.to, span.at, span.end);
            span.at = moved(span.at, shift);
            span.end = moved(span.end, shift);
            joined.push_back(span);
            continue;
        }
        // The replacement, the spans it overlaps and the replacements that overlap those become one
        // span: from the first of their bytes to the last, in the first text, the current text and
        // the text written. Bytes of the current text outside the replacements stay as they are.
        const std::ptrdiff_t shift_before = shift;
        std::size_t from = change.from;
        std::size_t to = change.to;
        // Mapped while grown covers only spans wholly before the replacement. If the replacement
        // starts inside a span, taking that span below lowers this to the span's own start.
        std::size_t first_from = moved(change.from, -grown);
        std::size_t first_to = 0;
        shift += length_change(change.from, change.to, change.at, change.end);
        ++next_change;
        // Taking a span can push `to` over the next replacement, and that one over a further span,
        // so both scans repeat until neither takes anything.
        for (bool took = true; took;) {
            took = false;
            while (next_span < spans_.size() && overlap(spans_[next_span].at, spans_[next_span].end, from, to)) {
                const Span& span = spans_[next_span++];
                first_from = std::min(first_from, span.from);
                first_to = std::max(first_to, span.to);
                from = std::min(from, span.at);
                to = std::max(to, span.end);
                grown += length_change(span.from, span.to, span.at, span.end);
                took = true;
            }
            while (next_change < pending_.size() &&
                   overlap(pending_[next_change].from, pending_[next_change].to, from, to)) {
                const Span& taken = pending_[next_change++];
                to = std::max(to, taken.to);
                shift += length_change(taken.from, taken.to, taken.at, taken.end);
                took = true;
            }
        }
        // grown now includes the spans taken, and `to` lies at or past their ends, so it maps back
        // exactly. Example: an earlier rewrite turned [10,13) into [10,15), and this one turns
        // [12,18) into [12,16). Then grown is 2 and shift is -2, and the joined span says that
        // [10,16) of the first text became [10,16) of the written one.
        first_to = std::max(first_to, moved(to, -grown));
        joined.push_back({first_from, first_to, moved(from, shift_before), moved(to, shift)});
    }
    for (; next_span < spans_.size(); ++next_span) {
        Span span = spans_[next_span];
        span.at = moved(span.at, shift);
        span.end = moved(span.end, shift);
        joined.push_back(span);
    }
    spans_ = std::move(joined);
    pending_.clear();
}

std::vector<RedactionEdit> EditTrail::edits(std::string_view last) const {
    std::vector<RedactionEdit> out;
    out.reserve(spans_.size());
    for (const Span& span : spans_) {
        out.push_back({span.from, span.to, std::string(last.substr(span.at, span.end - span.at))});
    }
    return out;
}

void TextRewriter::replace(std::size_t from, std::size_t to, std::string_view by) {
    if (!replaced_) out_.reserve(text_.size());
    replaced_ = true;
    out_.append(text_.substr(copied_, from - copied_));
    // out_.size() is the place of `by` in the new text only here, after the untouched bytes are
    // appended and before `by` is.
    if (trail_ != nullptr) trail_->replaced(from, text_.substr(from, to - from), out_.size(), by);
    out_.append(by);
    copied_ = to;
}

CowText TextRewriter::finish() && {
    if (!replaced_) return CowText::borrowed(text_);
    out_.append(text_.substr(copied_));
    if (trail_ != nullptr) trail_->end_rewrite();
    return CowText::owned(std::move(out_));
}

std::string apply_edits(std::string_view text, const std::vector<RedactionEdit>& edits) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const RedactionEdit& edit : edits) {
        // Offsets refer to the input, so earlier edits never shift later ones. An edit starting
        // before `copied` would make this unsigned length wrap.
        out.append(text.substr(copied, edit.from - copied));
        out.append(edit.text);
        copied = edit.to;
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<RedactionEdit> join_edits(std::vector<RedactionEdit> first, std::vector<RedactionEdit> more) {
    struct Ranked {
        RedactionEdit* edit;
        bool first;
    };
    std::vector<Ranked> all;
    all.reserve(first.size() + more.size());
    for (RedactionEdit& edit : first) all.push_back({&edit, true});
    for (RedactionEdit& edit : more) all.push_back({&edit, false});
    // Stable, with `first` queued ahead: at equal starts an edit of `first` precedes one of
    // `more`, and edits of `more` keep their given order.
    std::stable_sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) { return a.edit->from < b.edit->from; });
    std::vector<RedactionEdit> joined;
    bool has_first = false;
    for (const Ranked& ranked : all) {
        RedactionEdit& edit = *ranked.edit;
        if (joined.empty() || edit.from >= joined.back().to) {
            joined.push_back(std::move(edit));
            has_first = ranked.first;
            continue;
        }
        RedactionEdit& last = joined.back();
        last.to = std::max(last.to, edit.to);
        if (!ranked.first) continue;
        if (has_first) {
            last.text += edit.text;
        } else {
            // The range so far carried only text from `more`, which gives way. With [2,8) "[A]"
            // from `more`, and [4,6) "[B]" and [7,10) "[C]" from `first`, the result is [2,10)
            // "[B][C]".
            last.text = std::move(edit.text);
        }
        has_first = true;
    }
    return joined;
}

}  // namespace brevora
