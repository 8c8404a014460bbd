// Checked against ISA-L's erasure coder, which is built for Linux alone.
#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <numeric>
#include <random>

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

TEST(Parity, EncodedAsIsaLEncodes) {
    std::mt19937 random(3);
    // More shapes than are kept, and some that share k or m, so that no frame is coded with another's matrix.
    const std::tuple<int, int, int> shapes[] = {
        {1, 1, 1152}, {2, 1, 1152},    {18, 4, 1152}, {18, 3, 1152}, {17, 4, 1152}, {100, 20, 1152},
        {7, 3, 77},   {200, 56, 1151}, {3, 2, 64},    {1, 2, 1152},  {18, 4, 1152}};
    for (const auto& [k, m, length] : shapes) {
        Bytes data(k * length);
        std::ranges::generate(data, std::ref(random));
        Bytes ours(m * length);
        ASSERT_TRUE(encode_parity(data, ours, length));

        Bytes matrix((k + m) * k);
        Bytes tables(32 * k * m);
        gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
        ec_init_tables(k, m, &matrix[k * k], tables.data());
        Bytes theirs(m * length);
        std::vector<std::uint8_t*> fragments;
        for (int i = 0; i < k; ++i) fragments.push_back(&data[i * length]);
        for (int i = 0; i < m; ++i) fragments.push_back(&theirs[i * length]);
        ec_encode_data(length, k, m, tables.data(), &fragments[0], &fragments[k]);
        ASSERT_EQ(ours, theirs) << k << " + " << m;
    }
}

}  // namespace
}  // namespace halvorune::media
