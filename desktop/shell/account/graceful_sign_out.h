// Signs out once the requests in flight have been answered. A screen that is destroyed in the middle of live
// work tells the service so, and needs the sign-in for that. UI thread only.
#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include "desktop/api/api_client.h"
#include "desktop/shell/account/account.h"

namespace halvorune::desktop::shell {

// Destroying it before the time calls the sign-out off.
class GracefulSignOut {
public:
    static constexpr std::chrono::seconds patience{2};

    GracefulSignOut(Account& account, const api::ApiClient& client) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, &account, &client] {
            if (!client.is_idle() && !deadline_.hasExpired()) return;
            poll_.stop();
            account.sign_out();
        });
        poll_.start(poll_interval);
    }

private:
    static constexpr std::chrono::milliseconds poll_interval{20};

    QDeadlineTimer deadline_{patience - poll_interval};
    QTimer poll_;
};

}  // namespace halvorune::desktop::shell
