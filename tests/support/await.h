// Waiting for a future while the event loop runs.
#pragma once

#include <QFuture>

#include <stdexcept>

#include "tests/support/qt.h"

namespace halvorune::test {

template <typename T>
T await(const QFuture<T>& future) {
    if (!run_until([&] { return future.isFinished(); }) || future.isCanceled()) {
        throw std::runtime_error("the future never gave a result");
    }
    return future.result();
}

}  // namespace halvorune::test
