// How the desktop makes and continues futures. They all finish on the UI thread, and a continuation runs
// right there: inside the call that attaches it, when the future has already finished.
//
// A future takes one continuation; a second replaces the first.
//
// A future that its taker cancels, or whose guard in `while_alive` has gone, tells the work behind it, so
// that work that nobody waits for any more stops: `transform` passes it on to its source, and the maker of
// a future hears of it through `when_cancelled`.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace halvorune::desktop::api {

// A promise that lambdas can copy. Its future is cancelled, and no continuation runs, when the last copy
// goes unresolved.
template <typename T>
class Promise {
public:
    Promise() { promise_->start(); }

    QFuture<T> future() const { return promise_->future(); }

    void resolve(T value) const {
        const auto promise = promise_;  // The continuation may destroy this copy.
        promise->addResult(std::move(value));
        promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> promise_ = std::make_shared<QPromise<T>>();
};

template <typename T>
QFuture<T> ready_future(T value) {
    const Promise<T> promise;
    promise.resolve(std::move(value));
    return promise.future();
}

// Runs `cancelled` once, on the UI thread, when the future is cancelled before it has finished, unless
// `context` (which may be null) has gone by then. Deleting the watcher that it gives stops it.
template <typename T, typename Cancelled>
QFutureWatcherBase* when_cancelled(QObject* context, const QFuture<T>& future, Cancelled cancelled) {
    auto* const watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher,
                     [watcher, cancelled = std::move(cancelled)]() mutable {
                         watcher->disconnect();
                         watcher->deleteLater();
                         cancelled();
                     });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);
    return watcher;
}

// The future of what `convert` makes of the result. For conversions that touch no object. Cancelling it
// cancels `future`.
template <typename T, typename Convert>
auto transform(QFuture<T> future, Convert convert) {
    auto converted = future.then(QtFuture::Launch::Sync, [convert = std::move(convert)](T result) {
        return convert(std::move(result));
    });
    when_cancelled(nullptr, converted, [future]() mutable { future.cancel(); });
    return converted;
}

namespace detail {

template <typename T, typename Continuation>
auto guarded(QObject* guard, Continuation continuation) {
    return [guard = QPointer<QObject>(guard), continuation = std::move(continuation)](T result) mutable {
        if (guard) continuation(std::move(result));
    };
}

// Cancels the future when the guard goes first.
template <typename T>
auto cancelled_with(QObject* guard, QFuture<T> future) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    if (guard && !future.isFinished()) {
        *connection = QObject::connect(guard, &QObject::destroyed, [future]() mutable { future.cancel(); });
    }
    return connection;
}

template <typename Returned, typename Argument>
std::decay_t<Argument> argument_of(std::function<Returned(Argument)>);

}  // namespace detail

// Gives the future's result to `continuation`, unless `guard` has been destroyed by then, and cancels the
// future if it goes first. This stands in for QFuture::then with a context, which aborts the program in
// that case.
template <typename T, typename Continuation>
void while_alive(QObject* guard, QFuture<T> future, Continuation continuation) {
    future.then(QtFuture::Launch::Sync,
                [connection = detail::cancelled_with(guard, future),
                 guarded = detail::guarded<T>(guard, std::move(continuation))](T result) mutable {
                    QObject::disconnect(*connection);
                    guarded(std::move(result));
                });
}

// The guarded continuation by itself, for QFuture::then or any other taker of a callback. Its parameter
// must be of a named type, not `auto`.
template <typename Continuation>
auto while_alive(QObject* guard, Continuation continuation) {
    using Argument = decltype(detail::argument_of(std::function{continuation}));
    return detail::guarded<Argument>(guard, std::move(continuation));
}

}  // namespace halvorune::desktop::api
