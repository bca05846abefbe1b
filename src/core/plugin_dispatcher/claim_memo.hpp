#pragma once
// What a plugin's claim of a slice found (a parsed document) kept for its compress of the same
// slice, while the dispatch of that slice runs on its thread.

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

class Plugin;

// Made by the dispatch of one slice on its stack; while it lives it is its thread's memo (memos
// nest, the innermost serves), and what was kept goes with it.
class ClaimMemo {
public:
    ClaimMemo() noexcept;
    ~ClaimMemo();
    ClaimMemo(const ClaimMemo&) = delete;
    ClaimMemo& operator=(const ClaimMemo&) = delete;

    // Keeps what `plugin`'s claim found in `text`, in place of anything it kept before; outside
    // a dispatch nothing is kept.
    static void keep(const Plugin& plugin, std::string_view text, std::any found);
    // Drops what `plugin` kept (its latest claim found nothing to keep).
    static void forget(const Plugin& plugin) noexcept;
    // What `plugin` kept for a text of exactly these bytes, taken out; none otherwise.
    template <class T>
    static std::optional<T> take(const Plugin& plugin, std::string_view text) {
        Kept* kept = kept_for(plugin, text);
        T* value = kept == nullptr ? nullptr : std::any_cast<T>(&kept->found);
        if (value == nullptr) return std::nullopt;
        std::optional<T> taken(std::move(*value));
        kept->found.reset();
        return taken;
    }

private:
    struct Kept {
        const Plugin* plugin;
        std::string text;
        std::any found;
    };

    // What `plugin` kept for a text of these bytes, in the innermost memo, or null.
    static Kept* kept_for(const Plugin& plugin, std::string_view text) noexcept;
    // The entry of `plugin` in the innermost memo, or null.
    static Kept* kept_by(const Plugin& plugin) noexcept;

    std::vector<Kept> kept_;
    ClaimMemo* outer_;
};

}  // namespace brevora
