#pragma once
// The text slicer: cuts pushed lines into slices (one per line, paragraphs of non-blank lines,
// or blocks: HTML/XML/template/diff lines and indented code) and scans each slice's features.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/slicer_item.hpp"
#include "core/utils/numbers.hpp"

namespace brevora {

class RedactionRules;

// Confined to one thread for one run (one chunk or one sequential run); only the identifier
// counter may be drawn from elsewhere.
class TextSlicer {
public:
    // slicing_mode: 0 line mode, 1 paragraph mode, any other value block mode.
    // With redaction rules, nothing of a slice that holds a secret is registered.
    static TextSlicer with_dict_manager(bool omit_separator_slices, std::uint8_t slicing_mode,
                                        DictionaryHandle dict_manager, const RedactionRules* redaction = nullptr);
    TextSlicer(const TextSlicer&) = delete;
    TextSlicer& operator=(const TextSlicer&) = delete;
    // Hands the paragraph timings gathered since the last finish to the named-timing table.
    ~TextSlicer();

    // Appends the items that `line` completes, in text order: none, the paragraph it ends or
    // cuts, the block it forms (after the pending paragraph, which a block line completes),
    // a separator slice, or an omitted separator line. With redaction rules, a line that leaves
    // a name waiting for its value (NameWait) is not parted from the line that carries on with
    // it: the blank lines between them are held until that line shows, and the paragraph is
    // neither ended by them nor cut at its limits in between; in line mode the lines form one
    // slice, in block mode they skip block detection. `binds_next` tells that the line and the
    // line after it must reach one slice (a group of members that only together hold a secret):
    // they are treated alike. An omitted line's text lives until the next push or finish.
    void push_line(const StreamLine& line, std::vector<SlicerItem>& out, bool binds_next = false);

    // The pending paragraph as a last item, if any.
    std::vector<SlicerItem> finish();
    // Where a line leaves the text between two others (a repeated block): appends what finish
    // would give to `out`, and keeps the timings gathered so far for the next finish or the end.
    void end_pending(std::vector<SlicerItem>& out);

    // While it lives, a paragraph whose lines lie one after the other inside `text`, each
    // followed by its "\n", is a view of `text` rather than a copy; the caller keeps `text`
    // alive and unchanged meanwhile. A paragraph still pending when it ends is copied then.
    class Borrowing {
    public:
        Borrowing(TextSlicer& slicer, std::string_view text) noexcept : slicer_(slicer) { slicer.borrowable_ = text; }
        ~Borrowing() { slicer_.stop_borrowing(); }
        Borrowing(const Borrowing&) = delete;
        Borrowing& operator=(const Borrowing&) = delete;

    private:
        TextSlicer& slicer_;
    };

    // Tells whether the lines pushed from now on may hold a private-key marker
    // (PrivateKeyLines::expect_markers).
    void expect_key_markers(bool may_hold) noexcept { key_lines_.expect_markers(may_hold); }

    // The next slice identifier (atomic; the pipeline numbers its own slices from it too).
    std::uint64_t next_id() noexcept { return next_slice_id_.fetch_add(1, std::memory_order_relaxed); }

    // The feature flags of a text. Registers the compiler flags and the compile command it
    // finds with the manager, when one is given and the text holds no secret that `redaction`
    // would redact.
    static SliceFeatures scan_features(std::string_view text, DictionaryManager* manager,
                                       const RedactionRules* redaction = nullptr);

private:
    enum Timing : std::size_t { PushTime, FlushTime, EmptyTime, FlushEmptyTime, TimingCount };
    struct TimingTotal {
        std::uint64_t count = 0;
        UInt128 total = 0;
    };

    TextSlicer(bool omit_separator_slices, std::uint8_t slicing_mode, DictionaryHandle dict_manager,
               const RedactionRules* redaction);

    // A blank line held while a name waits; its text is a copy, since a pushed line need not
    // outlive its push.
    struct HeldLine {
        std::string text;
        std::uint64_t offset;
        std::uint64_t line_number;
        bool terminated;
        bool binds_next;

        StreamLine line() const noexcept { return StreamLine{text, offset, line_number, terminated}; }
    };

    // push_line, apart from what a waiting name asks.
    void push_plainly(const StreamLine& line, std::vector<SlicerItem>& out);
    void push_paragraph_mode(const StreamLine& line, std::vector<SlicerItem>& out);
    // For a line pushed while a name waits: holds it when it is blank, adds it (and the lines
    // held before it) to the paragraph when it carries on with the name, and otherwise settles
    // the wait. True when the line was taken.
    bool push_after_wait(const StreamLine& line, std::vector<SlicerItem>& out);
    // Keeps a blank line until the line after it decides; the lines held already join the
    // paragraph once there are many.
    void hold_line(const StreamLine& line);
    // Adds the held lines to the paragraph.
    void join_held_lines();
    // Ends a wait that the next line does not carry on: the paragraph and the held lines give
    // what they give without it.
    void settle_wait(std::vector<SlicerItem>& out);
    // Whether, with redaction rules, `line`, a block line, joins the paragraph instead: it leaves
    // a name waiting, or carries on with a name that the paragraph's last line left waiting.
    bool joins_paragraph(const StreamLine& line);
    // With redaction rules, what the paragraph's last line leaves a name waiting for; none once
    // the lines after it showed that nothing carries on with it. Found once per last line.
    NameWait paragraph_end_wait();
    // The paragraph step: the paragraph that `line` completes (cut at a limit or ended by a
    // blank line), a Line slice of a blank line met with no paragraph pending, or nothing.
    // `known_wait`, when given, is what a line added to the paragraph leaves waiting.
    std::optional<SlicerItem> paragraph_step(const StreamLine& line, bool blank,
                                             std::optional<NameWait> known_wait = std::nullopt);
    // Whether adding `line` keeps the pending paragraph below its line and byte limits, so that
    // the step does no more than copy the line.
    bool adds_lightly(const StreamLine& line) const noexcept;
    // Whether the pending paragraph, which `line` joined last, may take more lines; more inside
    // a private-key block, any number in its body. Follows the paragraph lines in order.
    bool below_paragraph_limits(const StreamLine& line) noexcept;
    // The pending paragraph as a slice ending at line `last_line`; nothing when it is empty.
    std::optional<Slice> flush_paragraph(std::uint64_t last_line);
    // The pending paragraph as a slice ending at its own last line; nothing when it is empty.
    std::optional<Slice> flush_pending_paragraph();
    // A one-line slice of `line` (borrowing its text) of the given kind.
    Slice line_slice(const StreamLine& line, SliceType kind);
    // The pending paragraph's text so far.
    std::string_view paragraph_text() const noexcept {
        return paragraph_borrowed_ ? paragraph_view_ : std::string_view(paragraph_text_);
    }
    // The last line of the pending paragraph: the line that left a name waiting, when one does.
    std::string_view paragraph_last_line() const noexcept;
    // Adds a line's text to the pending paragraph, after a "\n" unless it is the first.
    void add_paragraph_text(std::string_view text, bool first);
    // Copies a borrowed pending paragraph and forgets the borrowable text.
    void stop_borrowing() noexcept;
    Slice separator_slice(const StreamLine& line, std::size_t newlines);
    void publish_timings() noexcept;

    bool omit_separator_slices_;
    std::uint8_t slicing_mode_;
    DictionaryHandle dict_manager_;
    const RedactionRules* redaction_;
    std::atomic<std::uint64_t> next_slice_id_{1};

    std::string paragraph_text_;
    // The bytes of the last paragraph copied out of the buffer: the next one's room (its lines
    // tend to be alike).
    std::size_t last_paragraph_bytes_ = 0;
    // The text lines may be borrowed from (see Borrowing), and the pending paragraph when it is
    // a view of it.
    std::string_view borrowable_;
    std::string_view paragraph_view_;
    bool paragraph_borrowed_ = false;
    std::optional<std::uint64_t> paragraph_start_line_;
    std::optional<std::uint64_t> paragraph_start_offset_;
    std::uint64_t paragraph_lines_ = 0;
    std::uint64_t paragraph_bytes_ = 0;  // saturates
    bool paragraph_terminated_ = false;  // whether the paragraph's last line was terminated
    // With redaction rules, the private-key block the lines are in: a paragraph is not cut at
    // its size limit inside one, nor ended by a blank line in its body, since the block is
    // redacted only whole.
    PrivateKeyLines key_lines_;
    // With redaction rules, the wait of the paragraph's last line while the lines after it
    // decide (it is found only where a paragraph would end: at a blank line, a limit, a block
    // line, and in line mode), whether the paragraph reached its limits meanwhile, the wait at
    // the paragraph's end once known (none after a settled wait), the blank lines held, and
    // those of the last settled wait (their texts live until the next push).
    NameWait name_wait_ = NameWait::None;
    bool over_limits_ = false;
    std::optional<NameWait> end_wait_;
    std::vector<HeldLine> held_;
    std::vector<HeldLine> replayed_;
    // Whether the line being pushed, and the one pushed before it, must reach one slice with the
    // line after it (push_line's `binds_next`).
    bool binds_next_ = false;
    bool bound_ = false;

    // Paragraph-step timings, handed to the process-wide table in one step.
    std::array<TimingTotal, TimingCount> timings_{};
};

}  // namespace brevora
