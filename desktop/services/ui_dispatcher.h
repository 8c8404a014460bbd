// How other threads get work done on the UI thread. Whoever receives such work owns a dispatcher and hands
// out its Posters; once the dispatcher is gone, what is posted through them is dropped unrun.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

namespace halvorune::desktop {

// Made and destroyed on the UI thread; a task may destroy it.
class UiDispatcher {
    struct Core;

public:
    // A cheap handle for any thread. Tasks run in the order posted, one for each turn of the event loop,
    // and never inside the posting call.
    class Poster {
    public:
        Poster() = default;

        void post_task(std::function<void()> task) const;

        // Calls `work(target)` unless the target has died meanwhile.
        template <typename T, typename Work>
        void post(QPointer<T> target, Work work) const {
            post_task([target = std::move(target), work = std::move(work)]() mutable {
                if (target) work(target.data());
            });
        }

    private:
        friend class UiDispatcher;
        explicit Poster(std::shared_ptr<Core> core) : core_(std::move(core)) {}

        std::shared_ptr<Core> core_;
    };

    UiDispatcher();
    ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    Poster poster() const { return Poster(core_); }

private:
    std::shared_ptr<Core> core_;
};

}  // namespace halvorune::desktop
