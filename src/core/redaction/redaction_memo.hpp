#pragma once
// The redactions one call made on its thread, found again by the bytes of their text, so that a
// slice that the slicer, the privacy plugin's claim and its compress each redact is redacted once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

class RedactionMemo {
public:
    // No rule set has this serial number.
    static constexpr std::uint64_t kNoRules = 0;

    // A text, the rule set that redacted it (by its serial number) and the result. A text of up
    // to kMaxCopiedBytes is kept as a copy; a longer one by where it lies, its length and the hash
    // of its bytes, so that the memo never holds a second copy of a long slice.
    struct Entry {
        std::uint64_t rules = kNoRules;
        std::string text;
        const char* place = nullptr;  // a long text: its first byte, its length and its hash
        std::size_t length = 0;
        std::uint64_t hash = 0;
        bool owned = false;    // the redaction came back as a new text
        bool differs = false;  // and that text differs from `text`
        std::string redacted;  // that text, when owned
    };

    // The calling thread keeps redactions while a scope lives on it; when the outermost one ends,
    // the texts are let go, so that nothing of a call's input stays behind it.
    class Scope {
    public:
        Scope() noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Texts shorter than this cost less to redact again than to keep (a slice of a few lines is
    // judged twice, by the slicer's feature scan and by the privacy plugin's claim, so it is kept).
    // Texts up to kMaxCopiedBytes are kept as copies; a longer one, which is met again only as the
    // same slice, is known by its place, length and hash: a call holds no more than the two
    // redacted texts for them.
    static constexpr std::size_t kMinBytes = 64;
    static constexpr std::size_t kMaxCopiedBytes = 512 * 1024;

    // The memo of the calling thread for a text of this length; null outside a scope or for a
    // text too short to keep.
    static RedactionMemo* for_text(std::string_view text) noexcept;
    // Whether a scope lives on the calling thread.
    static bool in_scope() noexcept;

    // The entry for `text` redacted by the rule set `rules`, or null.
    const Entry* find(std::uint64_t rules, std::string_view text);
    // Keeps `redacted`, the redaction of `text` by `rules`, in place of the entry used longest ago.
    const Entry& keep(std::uint64_t rules, std::string_view text, CowText redacted);
    // The redaction that `entry` holds of `text`, borrowing `text` when it stays. A long text's
    // redaction is handed over and its entry forgotten: its slice is redacted once, and the memo
    // keeps no copy of it past that.
    CowText redaction(const Entry& entry, std::string_view text);

private:
    static RedactionMemo& local() noexcept;

    std::array<Entry, 2> entries_;
    std::size_t oldest_ = 0;
    std::size_t scopes_ = 0;
    bool kept_ = false;  // an entry was kept in the outermost scope that lives
};

}  // namespace brevora
