#include "core/redaction/redaction_memo.hpp"

#include <tuple>
#include <utility>

namespace brevora {

RedactionMemo& RedactionMemo::local() noexcept {
    thread_local RedactionMemo memo;
    return memo;
}

RedactionMemo::Scope::Scope() noexcept { ++local().scopes_; }

RedactionMemo::Scope::~Scope() {
    RedactionMemo& memo = local();
    if (--memo.scopes_ == 0) {
        memo.entries_ = {};
        memo.oldest_ = 0;
    }
}

RedactionMemo* RedactionMemo::for_text(std::string_view text) noexcept {
    if (text.size() < kMinBytes || text.size() > kMaxBytes) return nullptr;
    RedactionMemo& memo = local();
    return memo.scopes_ > 0 ? &memo : nullptr;
}

const RedactionMemo::Entry* RedactionMemo::find(std::uint64_t rules, std::string_view text) {
    static_assert(std::tuple_size_v<decltype(entries_)> == 2, "the entry used last is the other one");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.rules == rules && entry.text == text) {
            oldest_ = 1 - i;
            return &entry;
        }
    }
    return nullptr;
}

const RedactionMemo::Entry& RedactionMemo::keep(std::uint64_t rules, std::string_view text, CowText redacted) {
    Entry& entry = entries_[oldest_];
    oldest_ = 1 - oldest_;
    entry.rules = kNoRules;  // matches nothing until it is whole again
    entry.text.assign(text);
    entry.owned = redacted.is_owned();
    entry.differs = entry.owned && redacted.view() != text;
    if (entry.owned) {
        entry.redacted = std::move(redacted).into_string();
    } else {
        entry.redacted.clear();
    }
    entry.rules = rules;
    return entry;
}

}  // namespace brevora
