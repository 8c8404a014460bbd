// Every sign-in has a hard end, its cap. The member is asked to sign in again well before it, so that it
// never falls in the middle of live work. UI thread only.
#pragma once

#include <QTimer>

#include "desktop/kit/messages/inline_message.h"
#include "desktop/shell/account/account.h"

namespace halvorune::desktop::shell {

// Within two weeks, or past. An invalid end is never near.
bool is_cap_near(const QDateTime& end, const QDateTime& now = QDateTime::currentDateTimeUtc());

// "3 Mar", in local time.
QString cap_date_text(const QDateTime& end);

// The strip that announces the cap. It looks at the clock again every hour.
class RenewPrompt : public kit::InlineMessage {
public:
    explicit RenewPrompt(Account& account, QWidget* parent = nullptr);

    // Live work is not disturbed.
    void set_live_work(bool live_work);

private:
    void refresh();

    Account& account_;
    bool live_work_ = false;
    QTimer timer_;
};

}  // namespace halvorune::desktop::shell
