// What every test with an event loop needs: waiting while events run, and readable failures.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <ostream>

#include "tests/support/wait.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace halvorune::test {

// Runs the event loop, deferred deletes included, until the condition holds.
template <typename Condition>
[[nodiscard]] bool run_until(Condition condition, std::chrono::milliseconds limit = patience) {
    return wait_until(
        [&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return static_cast<bool>(condition());
        },
        limit);
}

}  // namespace halvorune::test
