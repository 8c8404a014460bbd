// Reads the fields of an H.264 header from untrusted bytes. Past the end it gives zeros and remembers
// the failure, so that a parser need only ask once, before it uses what it has read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace halvorune::media {

class BitReader {
public:
    // Takes the payload of a NAL unit, and drops its emulation-prevention bytes.
    explicit BitReader(ByteView payload) {
        int zeros = 0;
        for (const std::uint8_t byte : payload) {
            if (size_ == bytes_.size()) break;
            if (zeros < 2 || byte != emulation_prevention) bytes_[size_++] = byte;
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    }

    bool failed() const { return failed_; }

    bool flag() {
        if (position_ / 8 >= size_) {
            failed_ = true;
            return false;
        }
        const std::size_t at = position_++;
        return (bytes_[at / 8] >> (7 - at % 8) & 1) != 0;
    }

    // At most 32.
    std::uint32_t bits(std::uint32_t count) {
        std::uint32_t value = 0;
        for (; count > 0; --count) value = value << 1 | (flag() ? 1 : 0);
        return value;
    }

    // Unsigned Exp-Golomb.
    std::uint32_t ue() {
        std::uint32_t zeros = 0;
        while (!flag()) {
            if (++zeros == 32) {
                failed_ = true;
                return 0;
            }
        }
        return (std::uint32_t{1} << zeros) - 1 + bits(zeros);
    }

    // Signed Exp-Golomb; 64 bits wide, so that sums of what a peer sent cannot overflow.
    std::int64_t se() {
        const std::int64_t code = ue();
        return code % 2 != 0 ? (code + 1) / 2 : -code / 2;
    }

private:
    static constexpr std::uint8_t emulation_prevention = 3;

    std::array<std::uint8_t, 1024> bytes_{};
    std::size_t size_ = 0;
    std::size_t position_ = 0;  // In bits.
    bool failed_ = false;
};

}  // namespace halvorune::media
