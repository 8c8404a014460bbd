// The signed-in state: restores it at start-up, completes each new sign-in, renews its tokens before they
// expire, and ends it when the member or the service says so. UI thread only.
//
// A sign-in goes from tokens to the member's record to a registered device, and only then counts. One such
// attempt runs at a time. Whoever hears a signal of this class may sign out or in from inside it.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

#include "desktop/api/futures.h"
#include "desktop/api/session.h"
#include "desktop/connection/session/device_registration.h"
#include "desktop/connection/session/saved_sign_in.h"
#include "desktop/connection/sign_in/tokens.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::api {

class HostedDomain;
class UserPool;

struct SessionOptions {
    std::chrono::milliseconds first_retry_delay{500};
    std::chrono::milliseconds max_retry_delay{10'000};
    std::chrono::milliseconds renewal_lead = std::chrono::minutes(5);  // Before the tokens expire.
    std::chrono::milliseconds min_renewal_delay{1000};
    std::chrono::milliseconds min_refresh_interval{1000};  // Between the starts of two reads of the record.
};

class LocalSession final : public Session {
    Q_OBJECT

public:
    struct Collaborators {
        UserPool& pool;
        Keychain* keychain = nullptr;    // Without one, nothing outlasts the run.
        HostedDomain* domain = nullptr;  // Without one, nothing is restored or renewed.
    };

    enum class Ended : std::uint8_t { unused_too_long = 0, signed_out_elsewhere = 1, refresh_refused = 2 };

    // Nothing means that the member is signed in.
    using Outcome = std::optional<ApiError>;

    // `config` must outlive the session.
    LocalSession(HttpApiClient& client, const LaunchConfig& config, const Collaborators& collaborators,
                 const SessionOptions& options = {});

    QString email() const override { return member_ ? member_->email : QString(); }
    QString access_token() const override { return tokens_.id_token; }
    QString device_id() const override { return device_.device_id(); }
    std::optional<Role> role_in(const QString& organisation_id) const override;

    bool is_signed_in() const { return member_ && !tokens_.id_token.isEmpty(); }
    const std::optional<Me>& member() const { return member_; }
    QString user_id() const { return member_ ? member_->user_id : QString(); }
    const QString& pool_access_token() const { return tokens_.access_token; }
    const QString& install_id() const { return device_.install_id(); }
    QString session_file() const { return saved_.session_file(); }

    // Whose sign-in was the latest, also after it ended, and also when the service ended it while it was
    // being restored.
    const QString& last_email() const { return last_email_; }

    // Restores the saved sign-in, or else runs the one that the launch configuration names.
    void start();

    // Both fail with "busy" while another attempt runs, and with "cancelled" when `sign_out` overtakes them.
    // A failure leaves what an earlier sign-in saved.
    QFuture<Outcome> sign_in(const QString& email, const QString& password);
    QFuture<Outcome> adopt(const Tokens& tokens);

    void sign_out();

    // Reads the member's record again; a difference arrives as `changed`. Reads never overlap: asked for
    // while one runs, however often, it makes one more read once that one ends.
    void refresh();
    // For what the service pushes, which may come in a flood: the same, but reads also start at most once in
    // `min_refresh_interval`, so that a request too soon after one began waits for its turn.
    void refresh_paced();

    void reregister_device();
    void on_token_refused(const ApiError& error);

signals:
    // The launch configuration's sign-in failed, and trying again won't help.
    void sign_in_failed(const halvorune::desktop::api::ApiError& error);
    void ended(halvorune::desktop::api::LocalSession::Ended why);
    void token_renewed();

private:
    using Completion = std::function<void(const Outcome&)>;

    template <typename T, typename Continuation>
    void while_current(QFuture<T> future, Continuation continuation);

    bool is_busy() const { return attempt_.has_value(); }
    QFuture<Outcome> attempt_afresh(const std::function<void()>& first_step);
    void end_attempt(const Outcome& outcome);

    void restore(const SavedSignIn::Saved& saved);
    void on_restored(const Outcome& error);
    void auto_sign_in();
    void complete_sign_in(const Tokens& tokens);
    void finish_sign_in(const Completion& done, const QString& expected_user_id = {});
    void use_tokens(const Tokens& tokens);

    void ask_for_record(bool paced);
    void read_record();

    void renew(const Completion& done);
    void renew_now();
    void schedule_renewal();

    void end_sign_in(Ended why);
    void discard_sign_in();
    bool forget();
    bool announce_change();

    HttpApiClient& client_;
    const LaunchConfig& config_;
    UserPool& pool_;
    HostedDomain* domain_;
    SessionOptions options_;
    MemoryKeychain fallback_keychain_;
    SavedSignIn saved_;
    DeviceRegistration device_;

    Tokens tokens_;
    std::optional<Me> member_;
    QString last_email_;
    std::optional<Promise<Outcome>> attempt_;  // The restore or sign-in that is under way.
    bool renewing_ = false;
    bool reregistering_ = false;
    bool refreshing_ = false;
    bool refresh_wanted_ = false;
    QElapsedTimer last_refresh_;
    QTimer refresh_timer_;

    Backoff retry_delay_;
    QTimer retry_timer_;
    QTimer renewal_timer_;

    // Replaced by every `forget`. It guards all continuations, so that no answer outlives the sign-in that
    // asked for it.
    std::unique_ptr<QObject> generation_ = std::make_unique<QObject>();
};

// For the screens, after a write that may have changed the member's own role. Other sessions are left alone.
void refresh_local_session(Session* session);

}  // namespace halvorune::desktop::api
