// A growable character buffer for output text. Unlike std::string it hands out
// room at its end that a formatter fills with whole-word stores and then
// commits, so appending a number costs no zero-filling and no size update per
// character.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace zeftran {

class TextBuffer {
public:
    explicit TextBuffer(size_t capacity = 256) { reallocate(capacity); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    size_t size() const { return static_cast<size_t>(end_ - data_.get()); }
    size_t capacity() const { return static_cast<size_t>(limit_ - data_.get()); }
    const char* data() const { return data_.get(); }
    std::string_view view(size_t from) const { return {data_.get() + from, size() - from}; }

    // At least n writable bytes at the end; they hold nothing until commit.
    char* room(size_t n) {
        if (static_cast<size_t>(limit_ - end_) < n) grow(n);
        return end_;
    }
    // Makes the text end at `end`, which lies within the last room given.
    void commit(char* end) { end_ = end; }

    void append(const char* text, size_t n) {
        char* p = room(n);
        if (n) std::memcpy(p, text, n);
        end_ = p + n;
    }
    void append(size_t count, char c) {
        char* p = room(count);
        std::memset(p, c, count);
        end_ = p + count;
    }
    TextBuffer& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    TextBuffer& operator+=(char c) {
        *room(1) = c;
        ++end_;
        return *this;
    }

    // Exchanges the contents (and the storage) of two buffers.
    void swap(TextBuffer& other) noexcept {
        data_.swap(other.data_);
        std::swap(end_, other.end_);
        std::swap(limit_, other.limit_);
    }

    // Keeps the first n characters.
    void truncate(size_t n) { end_ = data_.get() + n; }
    // Removes the first n characters.
    void dropFront(size_t n) {
        const size_t rest = size() - n;
        std::memmove(data_.get(), data_.get() + n, rest);
        end_ = data_.get() + rest;
    }

private:
    void reallocate(size_t capacity) {
        std::unique_ptr<char[]> fresh(new char[capacity]);
        const size_t used = data_ ? size() : 0;
        if (used) std::memcpy(fresh.get(), data_.get(), used);
        data_ = std::move(fresh);
        end_ = data_.get() + used;
        limit_ = data_.get() + capacity;
    }
    [[gnu::noinline]] void grow(size_t n) {
        const size_t needed = size() + n;
        reallocate(needed > 2 * capacity() ? needed : 2 * capacity());
    }

    std::unique_ptr<char[]> data_;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace zeftran
