/*
 * Keeps the last two redactions of a thread, keyed by rule set and text, while a Scope lives
 * there. A caller gets the memo from for_text, asks find, stores a miss with keep and takes the
 * result through redaction. The memo is thread-local, so it needs no lock, but a Scope must end on
 * the thread where it began.
 */
#include "core/redaction/redaction_memo.hpp"

#include <tuple>
#include <utility>

#include "core/block_dedup/block_hash.hpp"
#include "core/redaction/name_value_lines.hpp"

namespace brevora {

namespace {

// Whether `entry` holds the text `text`: its copy, or, for a long text, its place, length and hash.
bool holds_text(const RedactionMemo::Entry& entry, std::string_view text) {
    if (text.size() <= RedactionMemo::kMaxCopiedBytes) return entry.place == nullptr && entry.text == text;
    // The hash is computed only once place and length match; it catches a buffer whose bytes
    // changed since.
    return entry.place == text.data() && entry.length == text.size() && entry.hash == block_hash(text);
}

}  // namespace

RedactionMemo& RedactionMemo::local() noexcept {
    thread_local RedactionMemo memo;
    return memo;
}

RedactionMemo::Scope::Scope() noexcept { ++local().scopes_; }

RedactionMemo::Scope::~Scope() {
    RedactionMemo& memo = local();
    if (--memo.scopes_ == 0) {
        if (memo.kept_) {
            memo.entries_ = {};
            memo.oldest_ = 0;
            memo.kept_ = false;
        }
        forget_line_readings();
    }
}

bool RedactionMemo::in_scope() noexcept { return local().scopes_ > 0; }

RedactionMemo* RedactionMemo::for_text(std::string_view text) noexcept {
    if (text.size() < kMinBytes) return nullptr;
    RedactionMemo& memo = local();
    return memo.scopes_ > 0 ? &memo : nullptr;
}

const RedactionMemo::Entry* RedactionMemo::find(std::uint64_t rules, std::string_view text) {
    static_assert(std::tuple_size_v<decltype(entries_)> == 2, "the entry used last is the other one");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.rules == rules && holds_text(entry, text)) {
            // A hit on entry 0 sets oldest_ to 1, so the next keep overwrites entry 1.
            oldest_ = 1 - i;
            return &entry;
        }
    }
    return nullptr;
}

const RedactionMemo::Entry& RedactionMemo::keep(std::uint64_t rules, std::string_view text, CowText redacted) {
    Entry& entry = entries_[oldest_];
    oldest_ = 1 - oldest_;
    kept_ = true;
    entry.rules = kNoRules;  // matches nothing until it is whole again
    if (text.size() <= kMaxCopiedBytes) {
        entry.text.assign(text);
        entry.place = nullptr;
    } else {
        entry.text.clear();
        // clear alone would hold on to the capacity of an earlier copy.
        entry.text.shrink_to_fit();
        entry.place = text.data();
        entry.length = text.size();
        entry.hash = block_hash(text);
    }
    entry.owned = redacted.is_owned();
    // An owned result can still equal the input, so the bytes are compared, before the move below
    // empties `redacted`.
    entry.differs = entry.owned && redacted.view() != text;
    if (entry.owned) {
        entry.redacted = std::move(redacted).into_string();
    } else {
        entry.redacted.clear();
    }
    entry.rules = rules;
    return entry;
}

CowText RedactionMemo::redaction(const Entry& entry, std::string_view text) {
    if (!entry.owned) return CowText::borrowed(text);
    if (text.size() <= kMaxCopiedBytes) return CowText::owned(entry.redacted);
    // `entry` is const, so its mutable twin is looked up by address. Once its text is moved out,
    // kNoRules keeps find from returning the emptied entry.
    for (Entry& kept : entries_) {
        if (&kept != &entry) continue;
        kept.rules = kNoRules;
        kept.place = nullptr;
        return CowText::owned(std::move(kept.redacted));
    }
    return CowText::owned(entry.redacted);
}

}  // namespace brevora
