#pragma once
// The line feeds of one text, found once on first use, so that every reader of the text walks
// its lines from one table instead of searching for them again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brevora {

class LineTable {
public:
    // Makes this the table of `text`, whose line feeds are found when first asked for.
    void bind(std::string_view text) noexcept;
    // The offsets of the line feeds of `text` in order, when this is its table (the same bytes
    // at the same place); else an empty span, as for a text without a line feed.
    std::span<const std::uint32_t> feeds_of(std::string_view text);
    // Gives back the memory of a table that grew large.
    void trim() noexcept;

private:
    // Appends the offsets of the line feeds of `text`, in order.
    void find_feeds(std::string_view text);

    std::string_view text_;
    std::vector<std::uint32_t> feeds_;
    bool found_ = false;
};

// The offsets of the line feeds of `text` where `table` is its table, else an empty span (as
// without a table: the lines are then searched for).
inline std::span<const std::uint32_t> feeds_in(LineTable* table, std::string_view text) {
    return table != nullptr ? table->feeds_of(text) : std::span<const std::uint32_t>{};
}

// A table of the calling thread's own, bound to one text for as long as the lease lives; leases
// nest, so a text looked at while another is (a piece of it) gets a table of its own. The
// tables are kept for the thread's next texts, so that taking one allocates nothing.
class LineTableLease {
public:
    explicit LineTableLease(std::string_view text);
    ~LineTableLease();
    LineTableLease(const LineTableLease&) = delete;
    LineTableLease& operator=(const LineTableLease&) = delete;

    LineTable& table() noexcept { return *table_; }

private:
    LineTable* table_;
};

}  // namespace brevora
