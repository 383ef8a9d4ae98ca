// A table from input offsets to small numbers, open-addressed, for the
// answers the look-ahead keeps at offsets ahead of the record loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zeftran {

// Maps 64-bit keys to 32-bit values by linear probing over two parallel arrays whose length is a
// power of two. assign grows them before they pass half full, so a probe always ends at an empty
// slot. No key may equal kEmpty, and a pointer from find may dangle after the next change.
class OffsetTable {
public:
    static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

    const uint32_t* find(uint64_t key) const {
        // An unfilled or cleared table has no slots at all, so probing would read outside the
        // arrays.
        if (size_ == 0) return nullptr;
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return &values_[i];
            if (keys_[i] == kEmpty) return nullptr;
        }
    }
    void assign(uint64_t key, uint32_t value) {
        // 64 slots hold 32 entries; the next assign finds 2 * 33 > 64 and doubles them, even for a
        // key already present.
        if (2 * (size_ + 1) > keys_.size()) grow(keys_.empty() ? 64 : 2 * keys_.size());
        size_t i = slot(key);
        while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
        if (keys_[i] == kEmpty) ++size_;
        keys_[i] = key;
        values_[i] = value;
    }
    size_t size() const { return size_; }
    void clear() {
        keys_.clear();
        values_.clear();
        size_ = 0;
        mask_ = 0;
    }
    // Keeps the entries for which `keep(key, value)` holds; it may change the value.
    template <class Keep>
    void retain(Keep&& keep) {
        std::vector<uint64_t> keys;
        std::vector<uint32_t> values;
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == kEmpty) continue;
            uint32_t v = values_[i];
            if (!keep(keys_[i], v)) continue;
            keys.push_back(keys_[i]);
            values.push_back(v);
        }
        // Rebuilt, since a hole left in place would cut off keys probed past it. 20 kept entries
        // get 128 slots, so the assigns below never grow.
        size_t capacity = 64;
        while (capacity < 4 * keys.size()) capacity *= 2;
        keys_.assign(capacity, kEmpty);
        values_.assign(capacity, 0);
        mask_ = capacity - 1;
        size_ = 0;
        for (size_t i = 0; i < keys.size(); ++i) assign(keys[i], values[i]);
    }

private:
    size_t slot(uint64_t key) const {
        const uint64_t h = key * 0x9E3779B97F4A7C15ull;
        // Folds high bits of the product into the low ones that the mask keeps.
        return static_cast<size_t>(h ^ (h >> 29)) & mask_;
    }
    void grow(size_t capacity) {
        std::vector<uint64_t> keys(capacity, kEmpty);
        std::vector<uint32_t> values(capacity, 0);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = capacity - 1;
        size_ = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) assign(keys[i], values[i]);
    }

    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    size_t size_ = 0;
    size_t mask_ = 0;
};

}  // namespace zeftran
