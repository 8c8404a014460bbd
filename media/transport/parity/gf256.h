// Arithmetic in GF(256): bytes modulo x^8 + x^4 + x^3 + x^2 + 1, added by XOR. Callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace halvorune::media {

struct Gf256Tables {
    std::array<std::uint8_t, 512> exp;  // Twice round, so that a sum of logarithms needs no reduction.
    std::array<std::uint8_t, 256> log;
    std::array<std::array<std::uint8_t, 256>, 256> mul;

    // mul[a][b] and mul[a][b << 4] for b below 16, packed for the byte shuffles so that they stay in the
    // cache.
    alignas(64) std::array<std::array<std::uint8_t, 16>, 256> mul_low;
    std::array<std::array<std::uint8_t, 16>, 256> mul_high;

    // Multiplication by a as an 8 x 8 bit matrix for the affine byte transform: byte 7 - i of affine[a] has
    // bit j set when bit i of a * 2^j is.
    std::array<std::uint64_t, 256> affine;
};

const Gf256Tables& gf256_tables();

// `a` is not 0.
std::uint8_t gf256_inverse(std::uint8_t a);

// destination[i] ^= coefficient * source[i], by the fastest kernel. Throws std::invalid_argument when the
// views are not of one length.
void gf256_mul_add(MutableByteView destination, ByteView source, std::uint8_t coefficient);

using Gf256Kernel = void (*)(MutableByteView destination, ByteView source, std::uint8_t coefficient);

// The ways to do `gf256_mul_add` that this processor can run, fastest first.
std::vector<Gf256Kernel> gf256_kernels();

}  // namespace halvorune::media
