/*
 * Turns the session's state and signals into the Account that the shell sees. A session change
 * decides whether the member is admitted and starts or clears the directory; a platform admin who
 * is new here counts as loading until the directory has a list. Waiting for a saved or automatic
 * sign-in is kept apart in a timer and a flag, and ends with a sign-in, a failure or a sign-out.
 */
#include "desktop/shell/account/session_account.h"

#include <QFileInfo>

#include "desktop/connection/session/local_session.h"
#include "desktop/core/launch_config.h"

namespace halvorune::desktop::shell {

namespace {

using api::LocalSession;

constexpr std::chrono::seconds restore_patience{5};

}  // namespace

SessionAccount::SessionAccount(LocalSession& session, api::ApiClient& client, api::SignInService& sign_in,
                               const LaunchConfig& config)
    : session_(session),
      sign_in_(sign_in),
      directory_(client),
      signing_in_automatically_(!config.api_url.isEmpty() && is_local_stage(config.stage) && config.sign_in) {
    // When the patience runs out, the timer is no longer active, so is_loading() may now answer
    // differently and the shell has to ask again.
    connect_single_shot(restore_timer_, this, &Account::changed);
    // Without a session file there is nothing to restore, and the shell need not wait.
    if (!config.api_url.isEmpty() && QFileInfo::exists(session.session_file()))
        restore_timer_.start(restore_patience);

    connect(&directory_, &OrganisationDirectory::changed, this, &SessionAccount::on_directory_changed);
    connect(&session, &LocalSession::changed, this, &SessionAccount::on_session_changed);
    connect(&session, &LocalSession::sign_in_failed, this, &SessionAccount::on_sign_in_failed);
    connect(&session, &LocalSession::ended, this, [this](LocalSession::Ended why) {
        const bool elsewhere = why == LocalSession::Ended::signed_out_elsewhere;
        emit session_ended(elsewhere ? Ended::signed_out_elsewhere : Ended::expired, session_.last_email());
    });
}

bool SessionAccount::is_signed_in() const {
    return session_.is_signed_in() && (admitted_ || !is_platform_admin());
}

bool SessionAccount::is_loading() const {
    if (is_signed_in()) return false;
    // The last case is a platform admin whose session stands but whose directory has not been read
    // yet.
    return signing_in_automatically_ || restore_timer_.isActive() || session_.is_signed_in();
}

QString SessionAccount::email() const {
    return session_.email();
}

bool SessionAccount::is_platform_admin() const {
    return session_.member() && session_.member()->is_platform_admin;
}

QList<Organisation> SessionAccount::organisations() const {
    if (!session_.member()) return {};
    // Until the directory has a list, a platform admin gets the memberships below, as other
    // members do.
    if (is_platform_admin() && directory_.organisations()) return *directory_.organisations();

    QList<Organisation> organisations;
    for (const api::Membership& membership : session_.member()->memberships) {
        organisations.append({.id = membership.organisation_id,
                              .name = membership.organisation_name,
                              .role = membership.role,
                              .deactivated = !membership.active});
    }
    return organisations;
}

QDateTime SessionAccount::signed_in_until() const {
    return session_.member() ? session_.member()->expires_at : QDateTime();
}

void SessionAccount::sign_out() {
    stop_waiting();
    session_.sign_out();
    emit changed();
}

void SessionAccount::refresh() {
    session_.refresh();
}

void SessionAccount::on_session_changed() {
    // is_signed_in() reads the old `admitted_`, and that carries it over. An ordinary member
    // becomes admitted at once and stays so when made a platform admin; somebody who arrives as
    // one gets false and waits for on_directory_changed(). A lost session gives false, so the next
    // sign-in starts afresh.
    admitted_ = is_signed_in();
    if (session_.is_signed_in()) stop_waiting();
    if (session_.is_signed_in() && is_platform_admin()) {
        directory_.read();
    } else {
        directory_.clear();
    }
    emit changed();
}

void SessionAccount::on_directory_changed() {
    // The directory also reports failed reads, and those must not admit anybody while there is no
    // list.
    if (directory_.organisations()) admitted_ = true;
    emit changed();
}

void SessionAccount::on_sign_in_failed(const api::ApiError& error) {
    // The waiting ends before either signal, so that a slot which asks is_loading() no longer
    // hears that a sign-in is on its way.
    stop_waiting();
    emit changed();
    // Errors that may pass by themselves are told apart from a refusal, since the member can only
    // try again after the first kind.
    const bool transient = is_retryable(api::RetryKind::network_or_busy, error) || error.code == "busy";
    emit sign_in_failed(transient ? SignInError::unreachable : SignInError::no_access);
}

void SessionAccount::stop_waiting() {
    signing_in_automatically_ = false;
    restore_timer_.stop();
}

}  // namespace halvorune::desktop::shell
