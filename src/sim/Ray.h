// A ray of the stock: its sorted intervals of material, the only one of most
// rays held inline, more on the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace zeftran::sim {

struct Interval {
    float lo, hi;  // coordinates along the ray, relative to the stock's origin
};

// The subset of a vector of intervals that the stock uses, in 16 bytes: most
// rays hold one interval, which then costs no heap block (peak memory of the
// bench program at 0.1 mm: 95 MB to 50 MB; of the 200 MB 3-axis INC file:
// 1.27 GB to 0.40 GB).
class Ray {
public:
    using value_type = Interval;
    using iterator = Interval*;
    using const_iterator = const Interval*;

    Ray() : one_{0.0f, 0.0f} {}
    Ray(std::initializer_list<Interval> list) : Ray() {
        for (const Interval& iv : list) push_back(iv);
    }
    Ray(const Ray& o) : Ray() { copyFrom(o); }
    Ray(Ray&& o) noexcept : Ray() { take(o); }
    Ray& operator=(const Ray& o) {
        if (this != &o) {
            size_ = 0;
            copyFrom(o);
        }
        return *this;
    }
    Ray& operator=(Ray&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~Ray() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return cap_ ? cap_ : 1; }
    // Bytes held outside the ray itself.
    size_t heapBytes() const { return cap_ * sizeof(Interval); }
    Interval* data() { return cap_ ? heap_ : &one_; }
    const Interval* data() const { return cap_ ? heap_ : &one_; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    Interval& operator[](size_t k) { return data()[k]; }
    const Interval& operator[](size_t k) const { return data()[k]; }
    Interval& front() { return data()[0]; }
    const Interval& front() const { return data()[0]; }
    Interval& back() { return data()[size_ - 1]; }
    const Interval& back() const { return data()[size_ - 1]; }

    void clear() { size_ = 0; }
    void push_back(Interval v) {
        reserve(size_ + 1);
        data()[size_++] = v;
    }
    iterator insert(const_iterator pos, Interval v) {
        const size_t at = static_cast<size_t>(pos - begin());
        reserve(size_ + 1);
        Interval* d = data();
        std::memmove(d + at + 1, d + at, (size_ - at) * sizeof(Interval));
        d[at] = v;
        ++size_;
        return d + at;
    }
    iterator erase(const_iterator first, const_iterator last) {
        const size_t a = static_cast<size_t>(first - begin()), b = static_cast<size_t>(last - begin());
        Interval* d = data();
        std::memmove(d + a, d + b, (size_ - b) * sizeof(Interval));
        size_ -= static_cast<uint32_t>(b - a);
        if (cap_ && size_ <= 1) {
            // Back inline: a ray cut down to one interval frees its block.
            const Interval keep = size_ ? heap_[0] : Interval{0.0f, 0.0f};
            delete[] heap_;
            cap_ = 0;
            one_ = keep;
            return begin() + std::min<size_t>(a, size_);
        }
        return d + a;
    }

private:
    union {
        Interval one_;    // cap_ == 0: the inline interval (size_ <= 1)
        Interval* heap_;  // cap_ > 0: cap_ intervals
    };
    uint32_t size_ = 0, cap_ = 0;

    void reserve(size_t need) {
        if (need <= capacity()) return;
        const size_t cap = std::max<size_t>(need, 2 * capacity());
        Interval* h = new Interval[cap];
        std::memcpy(h, data(), size_ * sizeof(Interval));
        if (cap_) delete[] heap_;
        heap_ = h;
        cap_ = static_cast<uint32_t>(cap);
    }
    void copyFrom(const Ray& o) {
        reserve(o.size_);
        std::memcpy(data(), o.data(), o.size_ * sizeof(Interval));
        size_ = o.size_;
    }
    void take(Ray& o) {
        size_ = o.size_;
        cap_ = o.cap_;
        if (cap_) heap_ = o.heap_;
        else one_ = o.one_;
        o.cap_ = 0;
        o.size_ = 0;
    }
    void release() {
        if (cap_) delete[] heap_;
        cap_ = 0;
        size_ = 0;
    }
};

}  // namespace zeftran::sim
