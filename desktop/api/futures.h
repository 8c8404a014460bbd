// How the desktop makes and continues futures. They all finish on the UI thread, and a continuation runs
// right there: inside the call that attaches it, when the future has already finished.
//
// A future takes one continuation; a second replaces the first.
#pragma once

#include <QFuture>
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

// The future of what `convert` makes of the result. For conversions that touch no object.
template <typename T, typename Convert>
auto transform(QFuture<T> future, Convert convert) {
    return future.then(QtFuture::Launch::Sync,
                       [convert = std::move(convert)](T result) { return convert(std::move(result)); });
}

namespace detail {

template <typename T, typename Continuation>
auto guarded(QObject* guard, Continuation continuation) {
    return [guard = QPointer<QObject>(guard), continuation = std::move(continuation)](T result) mutable {
        if (guard) continuation(std::move(result));
    };
}

template <typename Returned, typename Argument>
std::decay_t<Argument> argument_of(std::function<Returned(Argument)>);

}  // namespace detail

// Gives the future's result to `continuation`, unless `guard` has been destroyed by then. This stands in
// for QFuture::then with a context, which aborts the program in that case.
template <typename T, typename Continuation>
void while_alive(QObject* guard, QFuture<T> future, Continuation continuation) {
    future.then(QtFuture::Launch::Sync, detail::guarded<T>(guard, std::move(continuation)));
}

// The guarded continuation by itself, for QFuture::then or any other taker of a callback. Its parameter
// must be of a named type, not `auto`.
template <typename Continuation>
auto while_alive(QObject* guard, Continuation continuation) {
    using Argument = decltype(detail::argument_of(std::function{continuation}));
    return detail::guarded<Argument>(guard, std::move(continuation));
}

}  // namespace halvorune::desktop::api
