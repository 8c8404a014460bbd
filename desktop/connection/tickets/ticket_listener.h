// A subscriber to a stream's tickets, shared between the UI thread, which tells it, and the thread that ends
// the subscription.
#pragma once

#include <mutex>
#include <utility>

#include "media/engine/ticket_provider.h"

namespace halvorune::desktop::api {

class TicketListener {
public:
    explicit TicketListener(media::TicketProvider::Callback callback) : callback_(std::move(callback)) {}

    void tell(const media::TicketResult& result) {
        const std::lock_guard lock(mutex_);
        // A copy, because the callback may end its own subscription while it runs.
        if (const auto callback = callback_) callback(result);
    }

    // Waits for a callback that is running on another thread; none runs afterwards.
    void end() {
        const std::lock_guard lock(mutex_);
        callback_ = nullptr;
    }

    bool has_ended() const {
        const std::lock_guard lock(mutex_);
        return !callback_;
    }

private:
    mutable std::recursive_mutex mutex_;
    media::TicketProvider::Callback callback_;
};

}  // namespace halvorune::desktop::api
