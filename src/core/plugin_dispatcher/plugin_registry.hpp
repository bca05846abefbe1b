#pragma once
// The default plugin set: the 47 registration slots in their fixed order, with each slot's
// name and priority, and the list of the plugins built from them.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

// How a slot builds its plugin, and what the registry knows of the plugin's type: whether its
// decompress is the base body, a copy of the text that restoring need not make.
struct PluginMaker {
    std::unique_ptr<Plugin> (*build)() = nullptr;
    const std::type_info* type = nullptr;  // the built plugin's type, where known
    bool decompress_copies = false;

    constexpr PluginMaker() = default;
    constexpr PluginMaker(std::nullptr_t) noexcept {}
    constexpr PluginMaker(std::unique_ptr<Plugin> (*make)()) noexcept : build(make) {}

    // The maker `make` of a plugin of type P.
    template <class P>
    static constexpr PluginMaker of(std::unique_ptr<Plugin> (*make)()) noexcept {
        PluginMaker maker(make);
        maker.type = &typeid(P);
        // A type that declares no decompress of its own has the base member.
        maker.decompress_copies = std::is_same_v<decltype(&P::decompress), decltype(&Plugin::decompress)>;
        return maker;
    }

    std::unique_ptr<Plugin> operator()() const { return build(); }
    constexpr bool operator==(std::nullptr_t) const noexcept { return build == nullptr; }
};

// One registration slot. The plugin built by `make` reports exactly this name and priority.
struct PluginSlot {
    std::string_view name;
    std::uint8_t priority;
    // Builds the slot's plugin; null while the plugin is not part of the library yet.
    PluginMaker make;
};

// All 47 slots in registration order.
std::span<const PluginSlot> default_plugin_slots() noexcept;

// A new list of the plugins of every filled slot, in registration order. Both compress and
// decompress build one per call.
PluginList default_plugins();

// Whether the plugin is of a registered type whose decompress is the base body (it returns
// the text as given), so that restoring may leave the text as it is instead.
bool decompress_keeps_text(const Plugin& plugin);

}  // namespace brevora
