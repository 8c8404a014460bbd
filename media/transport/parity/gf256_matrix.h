// A matrix of GF(256) coefficients times a column of byte strings: product r, byte j, is the sum over c of
// coefficient (r, c) times byte j of source c. Parity is such a product, and so is a rebuilt fragment. The
// vector kernels keep the sums of several rows in registers while they read each source once, so that each
// source is split into its halves once for those rows and each product is stored once. Callable from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace halvorune::media {

// The coefficients, column by column. The kernels look each one up in the process's tables, which stay in the
// cache, rather than in a copy of their own. Not changed after it is filled, so one matrix may serve many
// threads.
class Gf256Matrix {
public:
    Gf256Matrix(std::size_t rows, std::size_t columns);

    void set(std::size_t row, std::size_t column, std::uint8_t coefficient) {
        coefficients_[at(row, column)] = coefficient;
    }

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::uint8_t coefficient(std::size_t row, std::size_t column) const {
        return coefficients_[at(row, column)];
    }
    // The coefficients of one column, from that row on.
    const std::uint8_t* column(std::size_t column, std::size_t first_row) const {
        return &coefficients_[at(first_row, column)];
    }

private:
    std::size_t at(std::size_t row, std::size_t column) const { return column * rows_ + row; }

    std::size_t rows_;
    std::size_t columns_;
    std::vector<std::uint8_t> coefficients_;
};

using Gf256Sources = std::span<const std::uint8_t* const>;
using Gf256Products = std::span<std::uint8_t* const>;

// Overwrites products[r] with its `length` bytes. There is one source for each column and one product for
// each row, and no product overlaps a source.
using Gf256Multiply = void (*)(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                               std::size_t length);

struct Gf256MatrixKernel {
    std::string_view name;
    Gf256Multiply multiply;
};

// The kernels that this processor can run, fastest first; the last is portable.
std::vector<Gf256MatrixKernel> gf256_matrix_kernels();

// By the fastest kernel.
void gf256_multiply(const Gf256Matrix& matrix, Gf256Sources sources, Gf256Products products,
                    std::size_t length);

}  // namespace halvorune::media
