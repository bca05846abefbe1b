#include "core/text_slicer/text_slicer.hpp"

#include <algorithm>
#include <chrono>

#include "core/observability/named_timings.hpp"
#include "core/observability/stage_monitor.hpp"
#include "core/text_slicer/block_detection.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t kParagraphCapacity = 4096;
constexpr std::uint64_t kMaxParagraphLines = 2000;
constexpr std::uint64_t kMaxParagraphBytes = 131072;
// A new paragraph buffer starts with room for as many bytes as the last paragraph took (its
// lines tend to be alike), up to this many, so that it seldom grows by copying.
constexpr std::size_t kParagraphRoomCap = 2 * kMaxParagraphBytes;
// How far a paragraph may grow past its limits while it waits for the END line of a
// private-key block, so that a block that never ends still gives bounded slices. The body lines
// right after a BEGIN line are not bounded: a block without END line is redacted with them.
constexpr std::uint64_t kKeyBlockRoom = 4;
// Blank lines held while a name waits for its value; past this many they join its paragraph
// whatever follows them, so that a long run of them is not kept twice.
constexpr std::size_t kMaxHeldLines = 64;

constexpr std::array<std::string_view, 4> kTimingNames = {
    "slice_paragraph_push_time",
    "slice_paragraph_flush_time",
    "slice_paragraph_empty_time",
    "slice_paragraph_flush_empty_time",
};

// Gives an empty paragraph buffer room for `expected` bytes: at least the usual capacity, at
// most what a paragraph cut at its size limit holds about.
void make_paragraph_room(std::string& buffer, std::size_t expected) {
    if (buffer.capacity() < kParagraphCapacity) buffer.reserve(std::clamp<std::size_t>(expected, kParagraphCapacity, kParagraphRoomCap));
}

SlicerItem slice_item(Slice slice, bool terminated) { return SlicerItem{std::move(slice), {}, terminated}; }

}  // namespace

TextSlicer::TextSlicer(bool omit_separator_slices, std::uint8_t slicing_mode, DictionaryHandle dict_manager,
                       const RedactionRules* redaction)
    : omit_separator_slices_(omit_separator_slices),
      slicing_mode_(slicing_mode),
      dict_manager_(std::move(dict_manager)),
      redaction_(redaction),
      paragraph_text_() {}

TextSlicer TextSlicer::with_dict_manager(bool omit_separator_slices, std::uint8_t slicing_mode,
                                         DictionaryHandle dict_manager, const RedactionRules* redaction) {
    StageRecord stage = stage_monitor_begin("text_slicer", "with_dict_manager");
    return TextSlicer(omit_separator_slices, slicing_mode, std::move(dict_manager), redaction);
}

TextSlicer::~TextSlicer() { publish_timings(); }

void TextSlicer::publish_timings() noexcept {
    for (std::size_t i = 0; i < TimingCount; ++i) {
        if (timings_[i].count == 0) continue;
        try {
            add_named_timings(kTimingNames[i], timings_[i].count, timings_[i].total);
        } catch (...) {
            // Timings are diagnostics only; losing them must not fail a run.
        }
        timings_[i] = {};
    }
}

Slice TextSlicer::line_slice(const StreamLine& line, SliceType kind) {
    const std::uint64_t id = next_id();
    return Slice{CowText::borrowed(line.text), id,   line.offset, line.line_number, line.line_number,
                 scan_features(line.text, dict_manager_.get(), redaction_), kind};
}

Slice TextSlicer::separator_slice(const StreamLine& line, std::size_t newlines) {
    return Slice{CowText::owned(std::string(newlines, '\n')), next_id(), line.offset, line.line_number,
                 line.line_number, SliceFeatures{}, SliceType::Line};
}

void TextSlicer::add_paragraph_text(std::string_view text, bool first) {
    const auto inside = [&](std::string_view part) {
        const auto begin = reinterpret_cast<std::uintptr_t>(borrowable_.data());
        const auto at = reinterpret_cast<std::uintptr_t>(part.data());
        return at >= begin && at - begin <= borrowable_.size() && part.size() <= borrowable_.size() - (at - begin);
    };
    if (first) {
        paragraph_borrowed_ = !borrowable_.empty() && inside(text);
        if (paragraph_borrowed_) {
            paragraph_view_ = text;
            return;
        }
    } else if (paragraph_borrowed_) {
        const char* const end = paragraph_view_.data() + paragraph_view_.size();
        // The line feed after the view is inside the borrowable text when the line is.
        if (inside(text) && text.data() == end + 1 && *end == '\n') {
            paragraph_view_ = std::string_view(paragraph_view_.data(), paragraph_view_.size() + 1 + text.size());
            return;
        }
        make_paragraph_room(paragraph_text_, last_paragraph_bytes_);
        paragraph_text_.assign(paragraph_view_);
        paragraph_borrowed_ = false;
    }
    // A paragraph copied into the buffer takes its room only now: many slicers (a short input's)
    // never copy one.
    if (first) make_paragraph_room(paragraph_text_, last_paragraph_bytes_);
    if (!first) paragraph_text_ += '\n';
    paragraph_text_ += text;
}

void TextSlicer::stop_borrowing() noexcept {
    borrowable_ = {};
    if (!paragraph_borrowed_) return;
    try {
        make_paragraph_room(paragraph_text_, last_paragraph_bytes_);
        paragraph_text_.assign(paragraph_view_);
    } catch (...) {
        // Out of memory while leaving on an error: the pending paragraph is lost with the run.
        paragraph_text_.clear();
    }
    paragraph_borrowed_ = false;
    paragraph_view_ = {};
}

std::optional<Slice> TextSlicer::flush_paragraph(std::uint64_t last_line) {
    if (paragraph_text().empty()) return std::nullopt;
    const std::uint64_t id = next_id();
    CowText text = paragraph_borrowed_
                       ? CowText::borrowed(paragraph_view_)
                       : CowText::owned(std::exchange(paragraph_text_, std::string()));
    if (text.is_owned()) last_paragraph_bytes_ = text.view().size();
    paragraph_borrowed_ = false;
    paragraph_view_ = {};
    const SliceFeatures features = scan_features(text.view(), dict_manager_.get(), redaction_);
    Slice slice{std::move(text), id, paragraph_start_offset_.value_or(0), paragraph_start_line_.value_or(last_line),
                last_line, features, SliceType::Paragraph};
    paragraph_start_line_.reset();
    paragraph_start_offset_.reset();
    paragraph_lines_ = 0;
    paragraph_bytes_ = 0;
    name_wait_ = NameWait::None;
    over_limits_ = false;
    end_wait_.reset();
    return slice;
}

std::optional<Slice> TextSlicer::flush_pending_paragraph() {
    if (paragraph_text().empty()) return std::nullopt;
    return flush_paragraph(paragraph_start_line_.value_or(0) + paragraph_lines_ - 1);
}

bool TextSlicer::below_paragraph_limits(const StreamLine& line) noexcept {
    std::uint64_t room = 1;
    if (redaction_ != nullptr && key_lines_.within(line.text)) {
        if (key_lines_.in_body()) return true;
        if (key_lines_.open()) room = kKeyBlockRoom;
    }
    if (binds_next_) return true;
    return paragraph_lines_ < room * kMaxParagraphLines && paragraph_bytes_ < room * kMaxParagraphBytes;
}

bool TextSlicer::adds_lightly(const StreamLine& line) const noexcept {
    return paragraph_lines_ + 1 < kMaxParagraphLines && paragraph_bytes_ < kMaxParagraphBytes &&
           line.text.size() < kMaxParagraphBytes - paragraph_bytes_ - 1;
}

std::optional<SlicerItem> TextSlicer::paragraph_step(const StreamLine& line, bool blank,
                                                     std::optional<NameWait> known_wait) {
    // A step that only adds a line to a paragraph staying below its limits copies at most
    // 128 KiB and takes far less than the millisecond the timings count in: it counts as 0 ms
    // without reading the clock, which would cost more than the step.
    const bool timed = blank || !adds_lightly(line);
    const auto started = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    std::optional<SlicerItem> result;
    Timing timing;
    if (!blank) {
        const bool first = paragraph_text().empty();
        if (first) {
            paragraph_start_line_ = line.line_number;
            paragraph_start_offset_ = line.offset;
        } else {
            paragraph_bytes_ = saturating_add(paragraph_bytes_, 1);
        }
        add_paragraph_text(line.text, first);
        ++paragraph_lines_;
        paragraph_bytes_ = saturating_add(paragraph_bytes_, line.text.size());
        paragraph_terminated_ = line.terminated;
        end_wait_ = known_wait;
        // A line that leaves a name waiting is not the last of its paragraph, even at its limits:
        // the lines after it decide.
        const bool below = below_paragraph_limits(line);
        if (!below && name_wait_ == NameWait::None) name_wait_ = paragraph_end_wait();
        if (below || name_wait_ != NameWait::None) {
            over_limits_ = !below;
            timing = PushTime;
        } else {
            result = slice_item(*flush_paragraph(line.line_number), line.terminated);
            timing = FlushTime;
        }
    } else if (paragraph_text().empty()) {
        result = slice_item(line_slice(line, SliceType::Line), line.terminated);
        timing = EmptyTime;
    } else {
        const std::uint64_t last_line = line.line_number == 0 ? 0 : line.line_number - 1;
        result = slice_item(*flush_paragraph(last_line), paragraph_terminated_);
        timing = FlushEmptyTime;
    }
    timings_[timing].count += 1;
    if (timed) {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        timings_[timing].total +=
            static_cast<UInt128>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    return result;
}

void TextSlicer::push_paragraph_mode(const StreamLine& line, std::vector<SlicerItem>& out) {
    // A blank line within the body of a private-key block, or within a group of lines bound
    // together, does not end the paragraph.
    const bool blank = is_blank(line.text) && !(redaction_ != nullptr && key_lines_.in_body()) && !binds_next_;
    const bool paragraph_was_empty = paragraph_text().empty();
    // Nor does it end a paragraph whose last line leaves a name waiting, until a later line shows
    // whether it carries on with the name.
    if (blank && !paragraph_was_empty && (name_wait_ = paragraph_end_wait()) != NameWait::None) {
        hold_line(line);
        return;
    }
    std::optional<SlicerItem> step = paragraph_step(line, blank);
    if (!step) return;
    if (!blank) {
        out.push_back(std::move(*step));
        return;
    }
    // A blank line: the paragraph it ends, if any, then the blank line's own separator.
    if (!paragraph_was_empty) out.push_back(std::move(*step));
    if (omit_separator_slices_) {
        out.push_back(SlicerItem{std::nullopt, line.text, line.terminated});
    } else {
        out.push_back(slice_item(separator_slice(line, paragraph_was_empty ? 1 : 2), line.terminated));
    }
}

void TextSlicer::push_line(const StreamLine& line, std::vector<SlicerItem>& out, bool binds_next) {
    replayed_.clear();  // the caller has taken the items of the last push
    binds_next_ = binds_next;
    if (name_wait_ == NameWait::None || !push_after_wait(line, out)) push_plainly(line, out);
    bound_ = binds_next;
}

void TextSlicer::push_plainly(const StreamLine& line, std::vector<SlicerItem>& out) {
    if (slicing_mode_ == 0) {
        // A line that leaves a name waiting starts a group of lines that make one slice, and so
        // does a line bound to the next; the group's last line ends it.
        if (redaction_ != nullptr && ((name_wait_ = name_wait_after(NameWait::None, line.text)) != NameWait::None ||
                                      binds_next_ || bound_)) {
            std::optional<SlicerItem> item = paragraph_step(line, false);
            if (!item && name_wait_ == NameWait::None && !binds_next_) {
                if (std::optional<Slice> group = flush_pending_paragraph()) {
                    group->kind = SliceType::Line;
                    item = slice_item(std::move(*group), paragraph_terminated_);
                }
            }
            if (item) out.push_back(std::move(*item));
            return;
        }
        out.push_back(slice_item(line_slice(line, SliceType::Line), line.terminated));
        return;
    }
    if (slicing_mode_ != 1) {
        if (std::optional<SliceType> kind = block_kind(line.text); kind && !joins_paragraph(line)) {
            // The pending paragraph comes first, so that slices stay in text order.
            if (std::optional<Slice> paragraph = flush_pending_paragraph()) {
                out.push_back(slice_item(std::move(*paragraph), paragraph_terminated_));
            }
            out.push_back(slice_item(line_slice(line, *kind), line.terminated));
            return;
        }
    }
    push_paragraph_mode(line, out);
}

bool TextSlicer::joins_paragraph(const StreamLine& line) {
    if (redaction_ == nullptr) return false;
    if (binds_next_ || bound_) return true;
    if (name_wait_after(NameWait::None, line.text) != NameWait::None) return true;
    const NameWait wait = paragraph_end_wait();
    return wait != NameWait::None && continues_name_after(wait, paragraph_last_line(), line.text);
}

std::string_view TextSlicer::paragraph_last_line() const noexcept {
    const std::string_view text = paragraph_text();
    const std::size_t line_feed = text.rfind('\n');
    return line_feed == std::string_view::npos ? text : text.substr(line_feed + 1);
}

NameWait TextSlicer::paragraph_end_wait() {
    if (redaction_ == nullptr) return NameWait::None;
    if (!end_wait_) {
        const std::string_view text = paragraph_text();
        end_wait_ = wait_at(text, 0, text.size());
    }
    return *end_wait_;
}

bool TextSlicer::push_after_wait(const StreamLine& line, std::vector<SlicerItem>& out) {
    if (is_name_gap(line.text)) {
        hold_line(line);
        return true;
    }
    if (!continues_name_after(name_wait_, paragraph_last_line(), line.text)) {
        settle_wait(out);
        return false;
    }
    // What the paragraph waits for after this line follows from what it waited for before it.
    const NameWait carried = name_wait_after(name_wait_, line.text);
    join_held_lines();
    name_wait_ = NameWait::None;
    std::optional<SlicerItem> item = paragraph_step(line, false, carried);
    // In line mode the group is one slice, made once no name waits any more.
    if (slicing_mode_ == 0 && !item && (name_wait_ = paragraph_end_wait()) == NameWait::None && !binds_next_) {
        if (std::optional<Slice> group = flush_pending_paragraph()) {
            item = slice_item(std::move(*group), paragraph_terminated_);
        }
    }
    if (item) {
        if (slicing_mode_ == 0) item->slice->kind = SliceType::Line;
        out.push_back(std::move(*item));
    }
    return true;
}

void TextSlicer::hold_line(const StreamLine& line) {
    if (held_.size() == kMaxHeldLines) join_held_lines();
    held_.push_back(HeldLine{std::string(line.text), line.offset, line.line_number, line.terminated, binds_next_});
}

void TextSlicer::join_held_lines() {
    // A blank line keeps the wait, so none of them ends or cuts the paragraph.
    for (const HeldLine& held : held_) paragraph_step(held.line(), false, name_wait_);
    held_.clear();
}

void TextSlicer::settle_wait(std::vector<SlicerItem>& out) {
    name_wait_ = NameWait::None;
    end_wait_ = NameWait::None;
    // The paragraph would have ended at its limits, and a line mode group is its lines' slice,
    // unless the line before binds the lines after it to it.
    if ((over_limits_ || slicing_mode_ == 0) && !bound_) {
        if (std::optional<Slice> paragraph = flush_pending_paragraph()) {
            if (slicing_mode_ == 0) paragraph->kind = SliceType::Line;
            out.push_back(slice_item(std::move(*paragraph), paragraph_terminated_));
        }
    }
    over_limits_ = false;
    replayed_ = std::move(held_);
    held_.clear();
    const bool binds_next = binds_next_;
    for (const HeldLine& held : replayed_) {
        binds_next_ = held.binds_next;
        push_plainly(held.line(), out);
        bound_ = held.binds_next;
    }
    binds_next_ = binds_next;
}

std::vector<SlicerItem> TextSlicer::finish() {
    std::vector<SlicerItem> out;
    end_pending(out);
    publish_timings();
    return out;
}

void TextSlicer::end_pending(std::vector<SlicerItem>& out) {
    replayed_.clear();
    if (name_wait_ != NameWait::None) settle_wait(out);
    if (std::optional<Slice> paragraph = flush_pending_paragraph()) {
        out.push_back(slice_item(std::move(*paragraph), paragraph_terminated_));
    }
    paragraph_start_line_.reset();
    paragraph_start_offset_.reset();
    paragraph_lines_ = 0;
    paragraph_bytes_ = 0;
    binds_next_ = false;
    bound_ = false;
}

}  // namespace brevora
