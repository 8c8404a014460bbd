#include "media/transport/parity/reed_solomon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "media/transport/parity/gf256.h"
#include "media/transport/parity/gf256_matrix.h"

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

template <typename Byte>
using Pointers = std::array<Byte*, max_coded_fragments>;

Gf256Matrix make_coding_matrix(std::size_t k, std::size_t m) {
    Gf256Matrix matrix(m, k);
    for (std::size_t row = 0; row < m; ++row) {
        for (std::size_t column = 0; column < k; ++column)
            matrix.set(row, column, cauchy_coefficient(k, row, column));
    }
    return matrix;
}

// The coding matrices of the last few shapes of frame: the frames of a stream come in a few sizes, so each
// matrix is laid out once and kept while it is in use.
class CodingMatrices {
public:
    std::shared_ptr<const Gf256Matrix> get(std::size_t k, std::size_t m) {
        {
            const std::lock_guard lock(mutex_);
            const auto found = std::ranges::find_if(
                kept_, [&](const auto& matrix) { return matrix->columns() == k && matrix->rows() == m; });
            if (found != kept_.end()) {
                std::rotate(kept_.begin(), found, found + 1);
                return kept_.front();
            }
        }
        auto matrix = std::make_shared<const Gf256Matrix>(make_coding_matrix(k, m));
        const std::lock_guard lock(mutex_);
        if (kept_.size() == kept_shapes) kept_.pop_back();
        kept_.insert(kept_.begin(), matrix);
        return matrix;
    }

private:
    static constexpr std::size_t kept_shapes = 16;

    std::mutex mutex_;
    std::vector<std::shared_ptr<const Gf256Matrix>> kept_;  // The most recently used first.
};

std::shared_ptr<const Gf256Matrix> coding_matrix(std::size_t k, std::size_t m) {
    // Senders' threads may still be coding while the process ends.
    static auto* const matrices = new CodingMatrices;
    return matrices->get(k, m);
}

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
    if (m == 0) return true;

    Pointers<const std::uint8_t> sources;
    Pointers<std::uint8_t> products;
    for (std::size_t column = 0; column < k; ++column) sources[column] = columns[column].data();
    for (std::size_t row = 0; row < m; ++row) products[row] = rows[row].data();
    gf256_multiply(*coding_matrix(k, m), std::span(sources).first(k), std::span(products).first(m), length);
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
    std::vector<std::size_t> picked;
    for (std::size_t row = 0; row < rows.size() && picked.size() < n; ++row) {
        if (present[k + row]) picked.push_back(row);
    }
    if (picked.size() < n) return false;

    // Each picked parity fragment, less the data that is present, is a sum of the missing fragments alone:
    // inverting those sums' coefficients gives each missing fragment as a sum of the picked parity.
    std::vector<std::uint8_t> matrix_bytes(n * 2 * n);
    const MutableRows inverse(matrix_bytes, 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) inverse[i][j] = cauchy_coefficient(k, picked[i], missing[j]);
        inverse[i][n + i] = 1;
    }
    if (!eliminate(inverse)) return false;

    // Folded together, that is one product of a matrix with the present data and the picked parity. Its
    // columns for the present data are the inverse times the picked rows' coding of that data: a product of
    // the same kind, with those rows' coefficients for the byte strings.
    const std::size_t present_data = k - n;
    Gf256Matrix inverted(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) inverted.set(i, j, inverse[i][n + j]);
    }
    std::vector<std::uint8_t> coding_bytes(n * present_data);
    std::vector<std::uint8_t> folded_bytes(n * present_data);
    const MutableRows coding(coding_bytes, present_data);
    const MutableRows folded(folded_bytes, present_data);
    Pointers<const std::uint8_t> sources;
    Pointers<std::uint8_t> products;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t column = 0, source = 0; column < k; ++column) {
            if (present[column]) coding[j][source++] = cauchy_coefficient(k, picked[j], column);
        }
        sources[j] = coding[j].data();
        products[j] = folded[j].data();
    }
    if (present_data > 0)
        gf256_multiply(inverted, std::span(sources).first(n), std::span(products).first(n), present_data);

    Gf256Matrix rebuild(n, k);
    std::size_t source = 0;
    for (std::size_t column = 0; column < k; ++column) {
        if (!present[column]) continue;
        for (std::size_t i = 0; i < n; ++i) rebuild.set(i, source, folded[i][source]);
        sources[source++] = columns[column].data();
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) rebuild.set(i, source, inverted.coefficient(i, j));
        sources[source++] = rows[picked[j]].data();
    }
    for (std::size_t i = 0; i < n; ++i) products[i] = columns[missing[i]].data();
    gf256_multiply(rebuild, std::span(sources).first(k), std::span(products).first(n), length);
    return true;
}

}  // namespace halvorune::media
