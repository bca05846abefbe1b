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
        return insert_hashed(hash_of(text), [&](std::size_t n) { return text_of(n) == text; });
    }

    // The number of `text`, or none when it was never inserted.
    template <class TextOf>
    std::optional<std::size_t> find(std::string_view text, const TextOf& text_of) const {
        return find_hashed(hash_of(text), [&](std::size_t n) { return text_of(n) == text; });
    }

    // The same for a key that is not one text: the caller hashes it, and `is_key(n)` tells whether
    // the key numbered n is the one sought. Equal keys must have equal hashes.
    // A failed insert (out of memory) leaves the index as it was.
    template <class IsKey>
    std::pair<std::size_t, bool> insert_hashed(std::uint64_t hash, const IsKey& is_key) {
        if (const std::optional<std::size_t> found = find_hashed(hash, is_key)) return {*found, false};
        const std::size_t number = hashes_.size();
        if (2 * (number + 1) > slots_.size()) grow();
        hashes_.push_back(hash);
        place(number);
        return {number, true};
    }

    template <class IsKey>
    std::optional<std::size_t> find_hashed(std::uint64_t hash, const IsKey& is_key) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot slot = slots_[at];
            if (slot.number == 0) return std::nullopt;
            if (slot.tag == tag && is_key(slot.number - 1)) return slot.number - 1;
        }
    }

    // How many texts are numbered.
    std::size_t size() const noexcept { return hashes_.size(); }
    // Room for `count` texts without growing.
    void reserve(std::size_t count);
    // Forgets every text.
    void clear() noexcept {
        slots_.clear();
        hashes_.clear();
    }

    static std::uint64_t hash_of(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

private:
    // A number and the high half of its hash, so that a probe passes other keys without
    // reading anything but the slot.
    struct Slot {
        std::uint32_t number = 0;  // 0 is empty, else number + 1
        std::uint32_t tag = 0;
    };

    static std::uint32_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }

    // Puts `number` in the first empty slot on the probe path of its hash.
    void place(std::size_t number) noexcept;
    // Doubles the table (16 slots at first) and places every number again.
    void grow();
    // Makes the table `size` slots and places every number again; unchanged when that fails.
    void rebuild(std::size_t size);

    std::vector<Slot> slots_;            // a power of two in size
    std::vector<std::uint64_t> hashes_;  // the hash of each number's key, read when the table grows
};

}  // namespace brevora
