// The exception for misuse of the crypto code and for failures of its machinery.
#pragma once

#include <stdexcept>

namespace halvorune::crypto {

// Its text begins with "crypto: ".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace halvorune::crypto
