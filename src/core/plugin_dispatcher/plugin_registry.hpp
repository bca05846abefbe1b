#pragma once
// The default plugin set: the 47 registration slots in their fixed order, with each slot's
// name and priority, and the list of the plugins built from them.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

// One registration slot. The plugin built by `make` reports exactly this name and priority.
struct PluginSlot {
    std::string_view name;
    std::uint8_t priority;
    // Builds the slot's plugin; null while the plugin is not part of the library yet.
    std::unique_ptr<Plugin> (*make)();
};

// All 47 slots in registration order.
std::span<const PluginSlot> default_plugin_slots() noexcept;

// A new list of the plugins of every filled slot, in registration order. Both compress and
// decompress build one per call.
PluginList default_plugins();

}  // namespace brevora
