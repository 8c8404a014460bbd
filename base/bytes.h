// Byte views, and cursors that read and write little-endian fields in them.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace halvorune {

using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

// The caller checks the length of the whole record first.
class ByteReader {
public:
    explicit ByteReader(ByteView bytes) : rest_(bytes) {}

    template <std::integral T>
    T read() {
        std::uint64_t value = 0;
        const ByteView field = take(sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{field[i]} << (8 * i);
        return static_cast<T>(value);
    }

    ByteView take(std::size_t count) {
        assert(count <= rest_.size());
        const ByteView taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }

private:
    ByteView rest_;
};

// The caller checks that the whole record fits first.
class ByteWriter {
public:
    explicit ByteWriter(MutableByteView bytes) : bytes_(bytes) {}

    // Each field takes the width of its type.
    template <typename... Fields>
    ByteWriter& write(Fields... fields) {
        (write_field(fields), ...);
        return *this;
    }

    ByteWriter& append(ByteView bytes) {
        assert(bytes.size() <= bytes_.size() - size_);
        std::ranges::copy(bytes, bytes_.subspan(size_).begin());
        size_ += bytes.size();
        return *this;
    }

    std::size_t size() const { return size_; }

private:
    template <typename T>
    void write_field(T field) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        assert(sizeof(T) <= bytes_.size() - size_);
        const auto value = static_cast<std::uint64_t>(field);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes_[size_ + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        size_ += sizeof(T);
    }

    MutableByteView bytes_;
    std::size_t size_ = 0;
};

// The bytes of a hexadecimal constant. `text` holds two digits for each of the N bytes.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> bytes_from_hex(std::string_view text) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | ' ') - 'a' + 10; };
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] = static_cast<std::uint8_t>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    }
    return bytes;
}

}  // namespace halvorune
