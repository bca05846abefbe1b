#pragma once
// The identifiers whose references a compression's input already writes ("$M1", "$P3"): the
// dictionary never hands them out, so restoring cannot turn the input's own text into an entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"

namespace brevora {

class ReservedIds {
public:
    // Every reference of a dictionary kind that `text` writes, read as restoring reads it:
    // "$P3" reserves path 3, while "$P3x", "$P03" and "$P3²" are other keys and reserve
    // nothing. One byte search when the text holds no "$"; the set is never larger than the
    // text.
    static ReservedIds in_text(std::string_view text);
    // The references that begin in [from, to) of `text`, read whole: a part of in_text's set,
    // whose parts over ranges that cover the text in order are joined into it (joined), so that
    // a long text is read in ranges side by side.
    static ReservedIds in_range(std::string_view text, std::size_t from, std::size_t to);
    static ReservedIds joined(std::vector<ReservedIds>& parts);

    bool contains(ReferenceKind kind, std::uint64_t id) const noexcept;
    // Whether no identifier is reserved.
    bool empty() const noexcept;

private:
    // Adds the references that begin in [from, to) of `text`, read whole, as in_text does.
    void add_references(std::string_view text, std::size_t from, std::size_t to);
    void sort_each();

    std::array<std::vector<std::uint64_t>, kReferenceKindCount> ids_;  // per kind, sorted, unique
};

}  // namespace brevora
