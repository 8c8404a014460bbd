// What every test with an event loop needs: waiting while events run, and readable failures.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <functional>
#include <ostream>
#include <utility>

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

// Calls `look` as each timer's event comes, while it lives, however many of them one turn of the loop runs:
// a loaded event loop, or Windows's, may run a whole chain of timers before a test that polls looks again.
class AtEachTimer final : public QObject {
public:
    explicit AtEachTimer(std::function<void()> look) : look_(std::move(look)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

private:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) look_();
        return false;
    }

    std::function<void()> look_;
};

}  // namespace halvorune::test
