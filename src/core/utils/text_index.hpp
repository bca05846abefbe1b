#pragma once
// Numbers for distinct texts in the order they first come, found again by text in constant time:
// a flat open-addressing table of numbers and hashes, while the texts stay with the caller.
//
//   std::vector<std::string> names;
//   TextIndex index;
//   const auto text_of = [&](std::size_t n) -> std::string_view { return names[n]; };
//   if (index.insert(name, text_of).second) names.push_back(name);  // new: numbered names.size()

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

class TextIndex {
public:
    // The number of `text`, with true when the text is new: new texts are numbered 0, 1, 2, ... in
    // the order they come, and the caller keeps the text of the new number from then on.
    // `text_of(n)` gives the text numbered n.
    template <class TextOf>
    std::pair<std::size_t, bool> insert(std::string_view text, const TextOf& text_of) {
        const std::uint64_t hash = hash_of(text);
        if (const std::optional<std::size_t> found = find_hashed(text, hash, text_of)) return {*found, false};
        const std::size_t number = hashes_.size();
        hashes_.push_back(hash);
        if (2 * hashes_.size() > slots_.size()) {
            grow();
        } else {
            slots_[free_slot(hash)] = static_cast<std::uint32_t>(number + 1);
        }
        return {number, true};
    }

    // The number of `text`, or none when it was never inserted.
    template <class TextOf>
    std::optional<std::size_t> find(std::string_view text, const TextOf& text_of) const {
        return find_hashed(text, hash_of(text), text_of);
    }

    // How many texts are numbered.
    std::size_t size() const noexcept { return hashes_.size(); }

private:
    static std::uint64_t hash_of(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

    template <class TextOf>
    std::optional<std::size_t> find_hashed(std::string_view text, std::uint64_t hash, const TextOf& text_of) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) return std::nullopt;
            if (hashes_[slot - 1] == hash && text_of(slot - 1) == text) return slot - 1;
        }
    }

    // The first empty slot on the probe path of `hash`.
    std::size_t free_slot(std::uint64_t hash) const noexcept;
    // Doubles the table (16 slots at first) and places every number again.
    void grow();

    std::vector<std::uint32_t> slots_;   // a power of two in size; 0 is empty, else number + 1
    std::vector<std::uint64_t> hashes_;  // the hash of each number's text
};

}  // namespace brevora
