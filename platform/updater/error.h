// Inside the updater a failure is an exception; the library's calls and its program catch them all.
#pragma once

#include <QString>

#include <stdexcept>

namespace halvorune::platform::updater {

inline void require(bool holds, const QString& otherwise) {
    if (!holds) throw std::runtime_error(otherwise.toStdString());
}

}  // namespace halvorune::platform::updater
