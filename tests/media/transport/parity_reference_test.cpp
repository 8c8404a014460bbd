// Checked against ISA-L's erasure coder, which is built for Linux alone.
#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <numeric>

#include "media/transport/parity/gf256.h"
#include "media/transport/parity/reed_solomon.h"
#include "tests/media/transport/datagrams.h"

namespace halvorune::media {
namespace {

TEST(Parity, MatrixAndEveryKernelAgreeWithIsaL) {
    constexpr int k = 200;
    constexpr int m = 56;
    Bytes matrix((k + m) * k);
    gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
    for (int i = 0; i < m * k; ++i) ASSERT_EQ(cauchy_coefficient(k, i / k, i % k), matrix[k * k + i]);

    Bytes source(256 + 15);  // Every byte value, and a tail for the table.
    std::iota(source.begin(), source.end(), 0);
    for (const Gf256Kernel kernel : gf256_kernels()) {
        for (int coefficient = 0; coefficient < 256; ++coefficient) {
            Bytes sum = counting_bytes(source.size(), 3);
            Bytes expected = sum;
            for (std::size_t i = 0; i < sum.size(); ++i) expected[i] ^= gf_mul(coefficient, source[i]);
            kernel(sum, source, coefficient);
            ASSERT_EQ(sum, expected);
        }
    }
}

}  // namespace
}  // namespace halvorune::media
