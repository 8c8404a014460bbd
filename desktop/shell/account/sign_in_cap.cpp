/*
 * Shows or clears the strip by comparing the account's cap with the clock. An account change, a
 * change in live work and the hourly timer all lead to refresh(), which decides anew from the
 * current state.
 */
#include "desktop/shell/account/sign_in_cap.h"

namespace halvorune::desktop::shell {

namespace {

constexpr int notice_days = 14;

}  // namespace

bool is_cap_near(const QDateTime& end, const QDateTime& now) {
    // With an end at noon on 20 March, the answer turns true at noon on 6 March and stays true
    // after the end has passed.
    return end.isValid() && now.addDays(notice_days) >= end;
}

QString cap_date_text(const QDateTime& end) {
    return end.toLocalTime().toString("d MMM");
}

RenewPrompt::RenewPrompt(Account& account, QWidget* parent) : InlineMessage(parent), account_(account) {
    setObjectName("renew_prompt");
    connect(&account, &Account::changed, this, &RenewPrompt::refresh);
    connect(&timer_, &QTimer::timeout, this, &RenewPrompt::refresh);
    timer_.start(std::chrono::hours(1));
}

void RenewPrompt::set_live_work(bool live_work) {
    live_work_ = live_work;
    refresh();
}

void RenewPrompt::refresh() {
    const QDateTime end = account_.signed_in_until();
    if (live_work_ || !account_.is_signed_in() || !is_cap_near(end)) return clear();
    show_message(QString("Your sign-in ends on %1. Sign in again before then.").arg(cap_date_text(end)),
                 kit::MessageTone::warning);
}

}  // namespace halvorune::desktop::shell
