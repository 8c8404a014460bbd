#include "media/transport/parity/gf256_matrix.h"

#include <algorithm>

#include "media/transport/parity/gf256.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace halvorune::media {
namespace {

// Row by row, with the fastest way to add one multiple of a source.
void multiply_by_rows(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                      std::size_t length) {
    for (std::size_t row = 0; row < matrix.rows(); ++row) {
        const MutableByteView product(products[row], length);
        std::ranges::fill(product, std::uint8_t{0});
        for (std::size_t column = 0; column < matrix.columns(); ++column)
            gf256_mul_add(product, ByteView(sources[column], length), matrix.coefficient(row, column));
    }
}

#if defined(__x86_64__)

// A pass computes a few rows whose sums fit in registers at once, reading every source once.
using Pass = void (*)(const Gf256Matrix& matrix, std::size_t first_row, Gf256Sources sources,
                      Gf256Products products, std::size_t length);
// By the number of rows, from 1.
template <std::size_t MaxRows>
using Passes = std::array<Pass, MaxRows + 1>;

// As few passes as the registers allow, of sizes as even as can be, since each pass reads every source.
template <std::size_t Size>
void by_passes(const std::array<Pass, Size>& passes, const Gf256Matrix& matrix, Gf256Sources sources,
               Gf256Products products, std::size_t length) {
    constexpr std::size_t max_rows = Size - 1;
    const std::size_t rows = matrix.rows();
    std::size_t passes_left = (rows + max_rows - 1) / max_rows;
    for (std::size_t first = 0; first < rows; --passes_left) {
        const std::size_t count = (rows - first + passes_left - 1) / passes_left;
        passes[count](matrix, first, sources, products, length);
        first += count;
    }
}

// The kernels below are built for instruction sets that the rest of the program may not assume. GCC takes a
// target for all the code that follows; clang takes it as an attribute of each function that follows.
#define PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TARGET_PUSH(features) \
    PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define TARGET_POP() PRAGMA(clang attribute pop)
#else
#define TARGET_PUSH(features) PRAGMA(GCC push_options) PRAGMA(GCC target(features))
#define TARGET_POP() PRAGMA(GCC pop_options)
#endif

// A product of a byte is that of its low half plus that of its high half, and a byte shuffle looks up a
// whole register of halves in a table of 16 at once. The last step of a length that fills no whole number
// of steps overlaps the one before it, which gives the same bytes again.

TARGET_PUSH("avx2")

// Two registers of each source a step, so that each table loaded serves 64 bytes: four rows' sums, the
// halves and the tables fill the sixteen registers, which measured faster than more rows of one register.
constexpr std::size_t max_shuffle_rows_avx2 = 4;

template <std::size_t Rows>
void shuffle_pass_avx2(const Gf256Matrix& matrix, std::size_t first_row, Gf256Sources sources,
                       Gf256Products products, std::size_t length) {
    constexpr std::size_t width = sizeof(__m256i);
    constexpr std::size_t step_size = 2 * width;
    const Gf256Tables& tables = gf256_tables();
    const __m256i half = _mm256_set1_epi8(0x0f);
    const auto table = [&](const std::array<std::uint8_t, 16>& entry) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entry.data())));
    };
    for (std::size_t step = 0; step < length; step += step_size) {
        const std::size_t at = std::min(step, length - step_size);
        __m256i sums[Rows][2];
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row) sums[row][0] = sums[row][1] = _mm256_setzero_si256();
        for (std::size_t column = 0; column < sources.size(); ++column) {
            const auto* const bytes = reinterpret_cast<const __m256i*>(sources[column] + at);
            const __m256i first = _mm256_loadu_si256(bytes);
            const __m256i second = _mm256_loadu_si256(bytes + 1);
            const __m256i low[2] = {first & half, second & half};
            const __m256i high[2] = {_mm256_srli_epi16(first, 4) & half, _mm256_srli_epi16(second, 4) & half};
            const std::uint8_t* const coefficients = matrix.column(column, first_row);
#pragma GCC unroll 8
            for (std::size_t row = 0; row < Rows; ++row) {
                const __m256i low_products = table(tables.mul_low[coefficients[row]]);
                const __m256i high_products = table(tables.mul_high[coefficients[row]]);
#pragma GCC unroll 2
                for (std::size_t half_step = 0; half_step < 2; ++half_step) {
                    sums[row][half_step] ^= _mm256_shuffle_epi8(low_products, low[half_step]) ^
                                            _mm256_shuffle_epi8(high_products, high[half_step]);
                }
            }
        }
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row) {
            auto* const product = reinterpret_cast<__m256i*>(products[first_row + row] + at);
            _mm256_storeu_si256(product, sums[row][0]);
            _mm256_storeu_si256(product + 1, sums[row][1]);
        }
    }
}

constexpr Passes<max_shuffle_rows_avx2> shuffle_passes_avx2 = {
    nullptr, shuffle_pass_avx2<1>, shuffle_pass_avx2<2>, shuffle_pass_avx2<3>, shuffle_pass_avx2<4>};

void multiply_avx2(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                   std::size_t length) {
    if (length < 2 * sizeof(__m256i)) return multiply_by_rows(matrix, sources, products, length);
    by_passes(shuffle_passes_avx2, matrix, sources, products, length);
}

TARGET_POP()

// The kernels below keep six rows' sums of one register each, with room to spare.
constexpr std::size_t max_rows_in_registers = 6;

// The affine byte transform multiplies each byte by a bit matrix, which can be any product by a constant in
// any field of bytes, in one instruction where a shuffle takes two.

TARGET_PUSH("gfni,avx2")

template <std::size_t Rows>
void affine_pass_avx2(const Gf256Matrix& matrix, std::size_t first_row, Gf256Sources sources,
                      Gf256Products products, std::size_t length) {
    constexpr std::size_t width = sizeof(__m256i);
    const Gf256Tables& tables = gf256_tables();
    for (std::size_t step = 0; step < length; step += width) {
        const std::size_t at = std::min(step, length - width);
        __m256i sums[Rows];
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row) sums[row] = _mm256_setzero_si256();
        for (std::size_t column = 0; column < sources.size(); ++column) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[column] + at));
            const std::uint8_t* const coefficients = matrix.column(column, first_row);
#pragma GCC unroll 8
            for (std::size_t row = 0; row < Rows; ++row) {
                const auto bits = static_cast<long long>(tables.affine[coefficients[row]]);
                sums[row] ^= _mm256_gf2p8affine_epi64_epi8(bytes, _mm256_set1_epi64x(bits), 0);
            }
        }
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(products[first_row + row] + at), sums[row]);
    }
}

constexpr Passes<max_rows_in_registers> affine_passes_avx2 = {nullptr,
                                                              affine_pass_avx2<1>,
                                                              affine_pass_avx2<2>,
                                                              affine_pass_avx2<3>,
                                                              affine_pass_avx2<4>,
                                                              affine_pass_avx2<5>,
                                                              affine_pass_avx2<6>};

void multiply_gfni_avx2(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                        std::size_t length) {
    if (length < sizeof(__m256i)) return multiply_by_rows(matrix, sources, products, length);
    by_passes(affine_passes_avx2, matrix, sources, products, length);
}

TARGET_POP()

// At the width of 64 bytes, masked loads and stores take the last bytes of any length.

TARGET_PUSH("avx512f,avx512bw")

__mmask64 lanes_from(std::size_t at, std::size_t length) {
    constexpr std::size_t width = sizeof(__m512i);
    return length - at >= width ? ~__mmask64{0} : (__mmask64{1} << (length - at)) - 1;
}

template <std::size_t Rows>
void shuffle_pass_avx512(const Gf256Matrix& matrix, std::size_t first_row, Gf256Sources sources,
                         Gf256Products products, std::size_t length) {
    constexpr std::size_t width = sizeof(__m512i);
    const Gf256Tables& tables = gf256_tables();
    const __m512i half = _mm512_set1_epi8(0x0f);
    const auto table = [&](const std::array<std::uint8_t, 16>& entry) {
        return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(entry.data())));
    };
    for (std::size_t at = 0; at < length; at += width) {
        const __mmask64 lanes = lanes_from(at, length);
        __m512i sums[Rows];
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row) sums[row] = _mm512_setzero_si512();
        for (std::size_t column = 0; column < sources.size(); ++column) {
            const __m512i bytes = _mm512_maskz_loadu_epi8(lanes, sources[column] + at);
            const __m512i low = bytes & half;
            const __m512i high = _mm512_srli_epi16(bytes, 4) & half;
            const std::uint8_t* const coefficients = matrix.column(column, first_row);
#pragma GCC unroll 8
            for (std::size_t row = 0; row < Rows; ++row) {
                sums[row] ^= _mm512_shuffle_epi8(table(tables.mul_low[coefficients[row]]), low) ^
                             _mm512_shuffle_epi8(table(tables.mul_high[coefficients[row]]), high);
            }
        }
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row)
            _mm512_mask_storeu_epi8(products[first_row + row] + at, lanes, sums[row]);
    }
}

constexpr Passes<max_rows_in_registers> shuffle_passes_avx512 = {nullptr,
                                                                 shuffle_pass_avx512<1>,
                                                                 shuffle_pass_avx512<2>,
                                                                 shuffle_pass_avx512<3>,
                                                                 shuffle_pass_avx512<4>,
                                                                 shuffle_pass_avx512<5>,
                                                                 shuffle_pass_avx512<6>};

void multiply_avx512(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                     std::size_t length) {
    by_passes(shuffle_passes_avx512, matrix, sources, products, length);
}

TARGET_POP()

TARGET_PUSH("gfni,avx512f,avx512bw")

template <std::size_t Rows>
void affine_pass_avx512(const Gf256Matrix& matrix, std::size_t first_row, Gf256Sources sources,
                        Gf256Products products, std::size_t length) {
    constexpr std::size_t width = sizeof(__m512i);
    const Gf256Tables& tables = gf256_tables();
    for (std::size_t at = 0; at < length; at += width) {
        const __mmask64 lanes = lanes_from(at, length);
        __m512i sums[Rows];
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row) sums[row] = _mm512_setzero_si512();
        for (std::size_t column = 0; column < sources.size(); ++column) {
            const __m512i bytes = _mm512_maskz_loadu_epi8(lanes, sources[column] + at);
            const std::uint8_t* const coefficients = matrix.column(column, first_row);
#pragma GCC unroll 8
            for (std::size_t row = 0; row < Rows; ++row) {
                const auto bits = static_cast<long long>(tables.affine[coefficients[row]]);
                sums[row] ^= _mm512_gf2p8affine_epi64_epi8(bytes, _mm512_set1_epi64(bits), 0);
            }
        }
#pragma GCC unroll 8
        for (std::size_t row = 0; row < Rows; ++row)
            _mm512_mask_storeu_epi8(products[first_row + row] + at, lanes, sums[row]);
    }
}

constexpr Passes<max_rows_in_registers> affine_passes_avx512 = {nullptr,
                                                                affine_pass_avx512<1>,
                                                                affine_pass_avx512<2>,
                                                                affine_pass_avx512<3>,
                                                                affine_pass_avx512<4>,
                                                                affine_pass_avx512<5>,
                                                                affine_pass_avx512<6>};

void multiply_gfni_avx512(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                          std::size_t length) {
    by_passes(affine_passes_avx512, matrix, sources, products, length);
}

TARGET_POP()

#endif

}  // namespace

Gf256Matrix::Gf256Matrix(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), coefficients_(rows * columns) {}

std::vector<Gf256MatrixKernel> gf256_matrix_kernels() {
    std::vector<Gf256MatrixKernel> kernels;
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool gfni = __builtin_cpu_supports("gfni");
    if (gfni && avx512) kernels.push_back({"gfni, avx-512", multiply_gfni_avx512});
    if (gfni && avx2) kernels.push_back({"gfni, avx2", multiply_gfni_avx2});
    if (avx512) kernels.push_back({"avx-512", multiply_avx512});
    if (avx2) kernels.push_back({"avx2", multiply_avx2});
#endif
    kernels.push_back({"by rows", multiply_by_rows});
    return kernels;
}

void gf256_multiply(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                    std::size_t length) {
    static const Gf256Multiply fastest = gf256_matrix_kernels().front().multiply;
    fastest(matrix, sources, products, length);
}

}  // namespace halvorune::media
