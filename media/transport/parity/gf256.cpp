#include "media/transport/parity/gf256.h"

#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace halvorune::media {
namespace {

constexpr unsigned polynomial = 0x11d;
constexpr std::size_t nonzero_elements = 255;

Gf256Tables make_tables() {
    Gf256Tables tables{};
    unsigned power = 1;
    for (std::size_t i = 0; i < tables.exp.size(); ++i) {
        tables.exp[i] = static_cast<std::uint8_t>(power);
        if (i < nonzero_elements) tables.log[power] = static_cast<std::uint8_t>(i);
        power = (power << 1) ^ ((power & 0x80) != 0 ? polynomial : 0);
    }
    for (std::size_t a = 1; a < 256; ++a) {
        for (std::size_t b = 1; b < 256; ++b) tables.mul[a][b] = tables.exp[tables.log[a] + tables.log[b]];
        for (std::size_t b = 1; b < 16; ++b) {
            tables.mul_low[a][b] = tables.mul[a][b];
            tables.mul_high[a][b] = tables.mul[a][b << 4];
        }
        for (std::size_t j = 0; j < 8; ++j) {
            for (std::size_t i = 0; i < 8; ++i) {
                if ((tables.mul[a][1U << j] >> i & 1U) != 0)
                    tables.affine[a] |= std::uint64_t{1} << (8 * (7 - i) + j);
            }
        }
    }
    return tables;
}

void mul_add_by_table(MutableByteView destination, ByteView source, std::uint8_t coefficient) {
    const auto& products = gf256_tables().mul[coefficient];
    for (std::size_t i = 0; i < source.size(); ++i) destination[i] ^= products[source[i]];
}

#if defined(__x86_64__)

// A product is that of the byte's low half plus that of its high half, and a byte shuffle looks up a whole
// register of halves in a table of 16 at once. Each kernel leaves the bytes that fill no register to the
// table.

struct HalfProducts {
    explicit HalfProducts(std::uint8_t coefficient) {
        const Gf256Tables& tables = gf256_tables();
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.mul_low[coefficient].data()));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.mul_high[coefficient].data()));
    }
    __m128i low;
    __m128i high;
};

[[gnu::target("ssse3")]] void mul_add_ssse3(MutableByteView destination, ByteView source,
                                            std::uint8_t coefficient) {
    const auto [low, high] = HalfProducts(coefficient);
    const __m128i half = _mm_set1_epi8(0x0f);
    std::size_t i = 0;
#pragma GCC unroll 4
    for (; i + sizeof half <= source.size(); i += sizeof half) {
        auto* const sum = reinterpret_cast<__m128i*>(&destination[i]);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&source[i]));
        _mm_storeu_si128(sum, _mm_loadu_si128(sum) ^ _mm_shuffle_epi8(low, bytes & half) ^
                                  _mm_shuffle_epi8(high, _mm_srli_epi16(bytes, 4) & half));
    }
    if (i < source.size()) mul_add_by_table(destination.subspan(i), source.subspan(i), coefficient);
}

[[gnu::target("avx2")]] void mul_add_avx2(MutableByteView destination, ByteView source,
                                          std::uint8_t coefficient) {
    const HalfProducts products(coefficient);
    const __m256i low = _mm256_broadcastsi128_si256(products.low);
    const __m256i high = _mm256_broadcastsi128_si256(products.high);
    const __m256i half = _mm256_set1_epi8(0x0f);
    std::size_t i = 0;
#pragma GCC unroll 4
    for (; i + sizeof half <= source.size(); i += sizeof half) {
        auto* const sum = reinterpret_cast<__m256i*>(&destination[i]);
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&source[i]));
        _mm256_storeu_si256(sum, _mm256_loadu_si256(sum) ^ _mm256_shuffle_epi8(low, bytes & half) ^
                                     _mm256_shuffle_epi8(high, _mm256_srli_epi16(bytes, 4) & half));
    }
    if (i < source.size()) mul_add_by_table(destination.subspan(i), source.subspan(i), coefficient);
}

[[gnu::target("avx512bw")]] void mul_add_avx512(MutableByteView destination, ByteView source,
                                                std::uint8_t coefficient) {
    constexpr __mmask16 all_lanes = 0xffff;
    const HalfProducts products(coefficient);
    const __m512i low = _mm512_maskz_broadcast_i32x4(all_lanes, products.low);
    const __m512i high = _mm512_maskz_broadcast_i32x4(all_lanes, products.high);
    const __m512i half = _mm512_set1_epi8(0x0f);
    std::size_t i = 0;
#pragma GCC unroll 4
    for (; i + sizeof half <= source.size(); i += sizeof half) {
        void* const sum = &destination[i];
        const __m512i bytes = _mm512_loadu_si512(&source[i]);
        _mm512_storeu_si512(sum, _mm512_loadu_si512(sum) ^ _mm512_shuffle_epi8(low, bytes & half) ^
                                     _mm512_shuffle_epi8(high, _mm512_srli_epi16(bytes, 4) & half));
    }
    if (i < source.size()) mul_add_by_table(destination.subspan(i), source.subspan(i), coefficient);
}

#endif

}  // namespace

const Gf256Tables& gf256_tables() {
    static const Gf256Tables tables = make_tables();
    return tables;
}

std::uint8_t gf256_inverse(std::uint8_t a) {
    const Gf256Tables& tables = gf256_tables();
    return tables.exp[nonzero_elements - tables.log[a]];
}

std::vector<Gf256Kernel> gf256_kernels() {
    std::vector<Gf256Kernel> kernels;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw")) kernels.push_back(mul_add_avx512);
    if (__builtin_cpu_supports("avx2")) kernels.push_back(mul_add_avx2);
    if (__builtin_cpu_supports("ssse3")) kernels.push_back(mul_add_ssse3);
#endif
    kernels.push_back(mul_add_by_table);
    return kernels;
}

void gf256_mul_add(MutableByteView destination, ByteView source, std::uint8_t coefficient) {
    static const Gf256Kernel fastest = gf256_kernels().front();
    // The kernels read as much of the source as they write of the destination.
    if (destination.size() != source.size())
        throw std::invalid_argument("gf256_mul_add: views of two lengths");
    if (coefficient != 0) fastest(destination, source, coefficient);
}

}  // namespace halvorune::media
