#pragma once
// The default plugin set: the 47 registration slots in their fixed order, with each slot's
// name and priority, and the list of the plugins built from them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

// How a slot builds its plugin, and what the registry knows of the plugin's type: whether its
// decompress is the base body, a copy of the text that restoring need not make, and whether its
// constructor reads files of the user's, so that every call builds it anew.
struct PluginMaker {
    std::unique_ptr<Plugin> (*build)() = nullptr;
    bool decompress_copies = false;
    bool reads_user_files = false;

    constexpr PluginMaker() = default;
    constexpr PluginMaker(std::nullptr_t) noexcept {}
    constexpr PluginMaker(std::unique_ptr<Plugin> (*make)()) noexcept : build(make) {}

    // The maker `make` of a plugin of type P.
    template <class P>
    static constexpr PluginMaker of(std::unique_ptr<Plugin> (*make)()) noexcept {
        PluginMaker maker(make);
        maker.decompress_copies = keeps_base_decompress<P>;
        return maker;
    }
    // The same for a plugin whose constructor reads files of the user's.
    template <class P>
    static constexpr PluginMaker reading_files_of(std::unique_ptr<Plugin> (*make)()) noexcept {
        PluginMaker maker = of<P>(make);
        maker.reads_user_files = true;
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

// A new list of new plugins of every filled slot, in registration order, each of a type whose
// decompress is the base body marked so (decompress_keeps_text).
PluginList default_plugins();

// The list as a compress or decompress call uses it, equal in every answer to default_plugins():
// the plugins whose constructors read the user's files are built anew, from those files as they
// are now; the others are the same objects on every call, built on the first.
PluginList call_plugins();

// The list a decompress call restores with, equal in every restored text to call_plugins(): a
// plugin whose decompress hands back the text as given is left out (restoring skips it), unless its
// constructor reads the user's files, which every call does. Shared plugins are built on first use.
PluginList restoring_plugins();

}  // namespace brevora
