// The parser's tables of names: a hash and an equality for short names, the
// index that numbers each distinct name in order of first appearance, and a
// map from a 32-bit key to a position. Inline, as the parser calls them for
// every statement of a file.
#pragma once

#include <platform/invariant.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace ppdlib {

// The bytes of a name's last partial word, from at most eight bytes at p
// (n < 8): loads that stay within the name, however short, since a name may
// end the file's bytes. Together with n they tell every tail apart.
inline uint64_t nameTail(const char* p, size_t n) {
    if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return static_cast<uint64_t>(hi) << 32 | lo;
    }
    if (n == 0) return 0;
    const auto byte = [&](size_t i) {
        return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
    };
    return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

// A hash of a short name, inline: keywords are mostly under 24 bytes.
inline uint64_t nameHash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (s.size() * 0xff51afd7ed558ccdull);
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    h = (h ^ nameTail(p, n)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

// Equality of two short names without a call into the C library.
inline bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    size_t n = a.size();
    for (; n >= 8; n -= 8, x += 8, y += 8) {
        uint64_t u, v;
        std::memcpy(&u, x, 8);
        std::memcpy(&v, y, 8);
        if (u != v) return false;
    }
    if (n >= 4) {
        uint32_t u0, v0, u1, v1;
        std::memcpy(&u0, x, 4);
        std::memcpy(&v0, y, 4);
        std::memcpy(&u1, x + n - 4, 4);
        std::memcpy(&v1, y + n - 4, 4);
        return u0 == v0 && u1 == v1;
    }
    for (; n > 0; --n)
        if (*x++ != *y++) return false;
    return true;
}

// The tables below find a slot with a mask of their size.
inline void expectSlotCount([[maybe_unused]] size_t slots) {
    R4400_INVARIANT((slots & (slots - 1)) == 0 && slots >= 64,
                    "a table of a power of two slots, so that a mask finds a slot");
}

// Numbers for names: the index of each distinct name, in order of first
// appearance. Open addressing over views into the file's bytes, which the
// model keeps; nothing is copied.
class NameIndex {
  public:
    void reserve(size_t names) {
        names_.reserve(names);
        size_t slots = 64;
        while (slots < names * 2)
            slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }

    // The index of `name`, and whether it is new. A new name is kept only
    // when `admit` says so (the index still has room).
    template <typename Admit> std::pair<int, bool> find(std::string_view name, Admit admit) {
        if (slots_.empty() || names_.size() * 2 >= slots_.size())
            rehash(std::max<size_t>(64, slots_.size() * 2));
        const uint64_t hash = nameHash(name);
        const size_t mask = slots_.size() - 1;
        // Never full, so every probe ends at the name or at an empty slot.
        R4400_INVARIANT(names_.size() * 2 < slots_.size(), "a name index at most half full");
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.index < 0) {
                if (!admit()) return {-1, true};
                slot = {hash, name.data(), static_cast<uint32_t>(name.size()),
                        static_cast<int>(names_.size())};
                names_.push_back(name);
                return {slot.index, true};
            }
            if (slot.hash == hash && sameName({slot.name, slot.size}, name))
                return {slot.index, false};
        }
    }

  private:
    // The name beside its hash, so that a match is confirmed without a
    // look into the list of names.
    struct Slot {
        uint64_t hash = 0;
        const char* name = nullptr;
        uint32_t size = 0;
        int index = -1;
    };

    void rehash(size_t slots) {
        expectSlotCount(slots);
        std::vector<Slot> old(slots, Slot{});
        old.swap(slots_);
        const size_t mask = slots - 1;
        for (const Slot& s : old) {
            if (s.index < 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].index >= 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<std::string_view> names_;
    std::vector<Slot> slots_;
};

// Positions by a nonzero 32-bit key, open addressing.
class PositionMap {
  public:
    void reserve(size_t keys) {
        size_t slots = 64;
        while (slots < keys * 2)
            slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }
    // The position kept for `key`, and whether it is new (kept as `position`).
    std::pair<uint32_t, bool> insert(uint32_t key, uint32_t position) {
        if (slots_.empty() || size_ * 2 >= slots_.size())
            rehash(std::max<size_t>(64, slots_.size() * 2));
        const size_t mask = slots_.size() - 1;
        for (size_t i = (key * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.key == 0) {
                slot = {key, position};
                ++size_;
                return {position, true};
            }
            if (slot.key == key) return {slot.position, false};
        }
    }
    // Whether `key` has a position.
    bool contains(uint32_t key) const {
        if (slots_.empty()) return false;
        const size_t mask = slots_.size() - 1;
        for (size_t i = (key * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == 0) return false;
            if (slots_[i].key == key) return true;
        }
    }

  private:
    struct Slot {
        uint32_t key = 0, position = 0;
    };
    void rehash(size_t slots) {
        expectSlotCount(slots);
        std::vector<Slot> old(slots, Slot{});
        old.swap(slots_);
        const size_t mask = slots - 1;
        for (const Slot& s : old) {
            if (s.key == 0) continue;
            size_t i = (s.key * 0x9E3779B1u) & mask;
            while (slots_[i].key != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t size_ = 0;
};

} // namespace ppdlib
