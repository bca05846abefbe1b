#include "core/utils/line_table.hpp"

#include <cstring>
#include <limits>
#include <memory>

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
        const char* const data = text.data();
        const std::size_t size = text.size();
        for (const void* lf = std::memchr(data, '\n', size); lf != nullptr;) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            feeds_.push_back(static_cast<std::uint32_t>(at));
            lf = at + 1 < size ? std::memchr(data + at + 1, '\n', size - at - 1) : nullptr;
        }
        found_ = true;
    }
    return feeds_;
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
