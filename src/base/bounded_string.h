// SPDX-License-Identifier: MIT
// A length-counted string of fixed capacity, the only string type the reader keeps in its records.
// Storing, appending or reading a longer value keeps the first `N` characters; nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t N>
class BoundedString {
    static_assert(N >= 1 && N <= 255, "capacity is 1 to 255 characters");

public:
    static constexpr std::size_t capacity = N;

    constexpr BoundedString() = default;
    constexpr BoundedString(std::string_view text) { assign(text); }  // NOLINT: cuts, never fails
    template <std::size_t M>
    constexpr BoundedString(const BoundedString<M>& other) { assign(other.view()); }  // NOLINT

    // Keeps the first N characters of `text`.
    constexpr void assign(std::string_view text) {
        length_ = 0;
        append(text);
    }
    // Drops the character once the string is full.
    constexpr void append(char c) {
        if (length_ < N) chars_[length_++] = c;
    }
    constexpr void append(std::string_view text) {
        for (char c : text) {
            if (length_ == N) break;
            chars_[length_++] = c;
        }
    }
    constexpr void pop_back() {
        if (length_ > 0) --length_;
    }
    constexpr void clear() { length_ = 0; }

    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr bool full() const { return length_ == N; }
    // 0-based; the caller keeps the index below size().
    constexpr char operator[](std::size_t i) const { return chars_[i]; }
    constexpr std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(chars_[i]); }
    constexpr std::string_view view() const { return {chars_.data(), length_}; }

    friend constexpr bool operator==(const BoundedString& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, N> chars_{};
    std::uint8_t length_ = 0;
};
