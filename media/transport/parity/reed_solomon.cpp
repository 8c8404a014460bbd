#include "media/transport/parity/reed_solomon.h"

#include <cmath>

#include "media/transport/parity/gf256.h"

namespace halvorune::media {
namespace {

// A buffer, seen as rows of one length. Rows of no length make none.
template <typename Byte>
class Rows {
public:
    Rows(std::span<Byte> bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    std::size_t size() const { return length_ == 0 ? 0 : bytes_.size() / length_; }
    std::span<Byte> operator[](std::size_t row) const { return bytes_.subspan(row * length_, length_); }

private:
    std::span<Byte> bytes_;
    std::size_t length_;
};

using MutableRows = Rows<std::uint8_t>;

// Gauss-Jordan elimination: turns the n rows of [A | I] into [I | the inverse of A].
bool eliminate(const MutableRows& rows) {
    const std::size_t n = rows.size();
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t pivot = column;
        while (pivot < n && rows[pivot][column] == 0) ++pivot;
        if (pivot == n) return false;
        if (pivot != column) std::ranges::swap_ranges(rows[pivot], rows[column]);

        const auto& scaled = gf256_tables().mul[gf256_inverse(rows[column][column])];
        for (std::uint8_t& entry : rows[column]) entry = scaled[entry];
        for (std::size_t row = 0; row < n; ++row) {
            if (row != column) gf256_mul_add(rows[row], rows[column], rows[row][column]);
        }
    }
    return true;
}

}  // namespace

bool can_encode_parity(std::size_t k, std::size_t m) {
    return k > 0 && k + m <= max_coded_fragments;
}

std::uint8_t cauchy_coefficient(std::size_t k, std::size_t row, std::size_t column) {
    return gf256_inverse(static_cast<std::uint8_t>((k + row) ^ column));
}

std::size_t parity_count(std::size_t k, double share) {
    constexpr std::size_t max_fragments = max_coded_fragments - 1;
    if (!(share > 0) || k == 0 || k >= max_fragments) return 0;
    const double wanted = std::ceil(static_cast<double>(k) * share);
    return static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(max_fragments - k)));
}

bool encode_parity(ByteView data, MutableByteView parity, std::size_t length) {
    const Rows columns(data, length);
    const Rows rows(parity, length);
    const std::size_t k = columns.size();
    const std::size_t m = rows.size();
    if (!can_encode_parity(k, m)) return false;

    // Column by column, so that the data is read once and the smaller parity stays in the cache.
    std::ranges::fill(parity, std::uint8_t{0});
    for (std::size_t column = 0; column < k; ++column) {
        for (std::size_t row = 0; row < m; ++row) {
            gf256_mul_add(rows[row], columns[column], cauchy_coefficient(k, row, column));
        }
    }
    return true;
}

bool recover_fragments(MutableByteView data, ByteView parity, const std::vector<bool>& present,
                       std::size_t length) {
    const Rows columns(data, length);
    const Rows rows(parity, length);
    const std::size_t k = columns.size();
    if (!can_encode_parity(k, rows.size()) || present.size() != k + rows.size()) return false;

    std::vector<std::size_t> missing;
    for (std::size_t column = 0; column < k; ++column) {
        if (!present[column]) missing.push_back(column);
    }
    const std::size_t n = missing.size();
    if (n == 0) return true;

    // One equation for each missing fragment: its syndrome is a parity fragment less the data that is
    // present.
    std::vector<std::uint8_t> syndrome_bytes(n * length);
    std::vector<std::uint8_t> matrix_bytes(n * 2 * n);
    const MutableRows syndromes(syndrome_bytes, length);
    const MutableRows matrix(matrix_bytes, 2 * n);
    for (std::size_t i = 0, row = 0; i < n; ++i, ++row) {
        while (row < rows.size() && !present[k + row]) ++row;
        if (row == rows.size()) return false;

        std::ranges::copy(rows[row], syndromes[i].begin());
        for (std::size_t column = 0; column < k; ++column) {
            if (present[column])
                gf256_mul_add(syndromes[i], columns[column], cauchy_coefficient(k, row, column));
        }
        for (std::size_t j = 0; j < n; ++j) matrix[i][j] = cauchy_coefficient(k, row, missing[j]);
        matrix[i][n + i] = 1;
    }
    if (!eliminate(matrix)) return false;

    for (std::size_t i = 0; i < n; ++i) {
        const MutableByteView rebuilt = columns[missing[i]];
        std::ranges::fill(rebuilt, std::uint8_t{0});
        for (std::size_t j = 0; j < n; ++j) gf256_mul_add(rebuilt, syndromes[j], matrix[i][n + j]);
    }
    return true;
}

}  // namespace halvorune::media
