#include "core/utils/line_table.hpp"

#include <bit>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

namespace {

// A table that grew beyond this many line feeds gives its memory back once its lease ends.
constexpr std::size_t kKeptFeeds = 16384;

struct LeasedTables {
    std::vector<std::unique_ptr<LineTable>> tables;
    std::size_t leased = 0;
};

LeasedTables& leased_tables() noexcept {
    thread_local LeasedTables tables;
    return tables;
}

}  // namespace

void LineTable::bind(std::string_view text) noexcept {
    text_ = text;
    feeds_.clear();
    found_ = false;
}

std::span<const std::uint32_t> LineTable::feeds_of(std::string_view text) {
    if (text.data() != text_.data() || text.size() != text_.size() ||
        text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return {};
    }
    if (!found_) {
        find_feeds(text);
        found_ = true;
    }
    return feeds_;
}

// Lines are short, so a byte search per line would cost a call for a few bytes: the feeds are
// found sixteen bytes to a step instead, each step's as the bits of one mask.
void LineTable::find_feeds(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    for (; size - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed))); mask != 0;
             mask &= mask - 1) {
            feeds_.push_back(static_cast<std::uint32_t>(at + static_cast<std::size_t>(std::countr_zero(mask))));
        }
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '\n') feeds_.push_back(static_cast<std::uint32_t>(at));
    }
}

void LineTable::trim() noexcept {
    if (feeds_.capacity() > kKeptFeeds) std::vector<std::uint32_t>().swap(feeds_);
}

LineTableLease::LineTableLease(std::string_view text) {
    LeasedTables& leased = leased_tables();
    if (leased.leased == leased.tables.size()) leased.tables.push_back(std::make_unique<LineTable>());
    table_ = leased.tables[leased.leased++].get();
    table_->bind(text);
}

LineTableLease::~LineTableLease() {
    table_->bind({});
    table_->trim();
    --leased_tables().leased;
}

}  // namespace brevora
