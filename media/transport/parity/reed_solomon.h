// A systematic Cauchy Reed-Solomon code: any k of a frame's k data and m parity fragments give its data.
// Fragments lie back to back in their buffers, `length` bytes each. Callable from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace halvorune::media {

// Rows and columns of the matrix must be distinct bytes.
inline constexpr std::size_t max_coded_fragments = 256;

std::uint8_t cauchy_coefficient(std::size_t k, std::size_t row, std::size_t column);

// At least one for any positive share, as long as k + m stays below 256.
std::size_t parity_count(std::size_t k, double share);

// Whether a frame of k data fragments can have m parity fragments.
bool can_encode_parity(std::size_t k, std::size_t m);

// False, with nothing written, when k is 0, k + m is above 256 or `length` is 0.
bool encode_parity(ByteView data, MutableByteView parity, std::size_t length);

// Rebuilds the absent data fragments in place; false when too few are present or `length` is 0. `present` has
// a flag for each data fragment, then for each parity fragment.
bool recover_fragments(MutableByteView data, ByteView parity, const std::vector<bool>& present,
                       std::size_t length);

}  // namespace halvorune::media
