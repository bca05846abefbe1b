/*
 * Keeps stock records in a map keyed by warehouse code, with a maximum entry count set at
 * construction. Storing a record rejects negative quantities first, then may evict the record with
 * the smallest updated_at before inserting; the stock check reads through the same lookup.
 */
#include "inventory_cache.hpp"

#include <algorithm>
#include <stdexcept>

namespace inventory {

constexpr long kMinimumStock =   5;

InventoryCache::InventoryCache(std::size_t maximum_entries) : maximum_entries_(maximum_entries) {}

// The pointer aims into the map, so it dangles once that entry is erased by an eviction.
const StockRecord* InventoryCache::find_record(const std::string& warehouse_code) const {
    const auto position = records_by_warehouse_.find(warehouse_code);
    if (position == records_by_warehouse_.end()) {
        return nullptr;
    }
    return &position->second;
}

void InventoryCache::store_record(const std::string& warehouse_code, StockRecord record) {
    if (record.available_quantity < 0) {
        throw std::invalid_argument("negative available_quantity for " + warehouse_code);
    }
    if (records_by_warehouse_.size() >= maximum_entries_) {
        evict_oldest_record();
    }
    records_by_warehouse_.insert_or_assign(warehouse_code, std::move(record));
}

// An unknown warehouse gives false; 4 is low, 5 is not.
bool InventoryCache::is_low_on_stock(const std::string& warehouse_code) const {
    const StockRecord* record = find_record(warehouse_code);
    return record != nullptr && record->available_quantity < kMinimumStock;
}

void InventoryCache::evict_oldest_record() {
    const auto oldest = std::min_element(
        records_by_warehouse_.begin(), records_by_warehouse_.end(),
        [](const auto& left, const auto& right) { return left.second.updated_at < right.second.updated_at; });
    if (oldest != records_by_warehouse_.end()) {
        records_by_warehouse_.erase(oldest);
    }
}

}
