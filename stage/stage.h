// The organisation's service on one machine: API, user pool, hosted domain, push, relay, diagnostics and
// update feed, in memory and on free loopback ports. It is as strict as the real one, so that a client's
// mistake shows.
//
// It lives on the thread that made it and serves while that thread's event loop runs; only the relay has a
// thread of its own. The controls are for tests: naming a record that does not exist is fatal.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

#include "stage/controls.h"

namespace halvorune::stage {

class Relay;
class Stage;

// Made by each call of `Stage::settings` and gone when the statement that made it ends: then a stage in
// another process hears of what the statement changed, as in `stage.settings().page_size = 2;`.
class SettingsChange {
public:
    SettingsChange() = default;
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;
    ~SettingsChange();

private:
    friend class Stage;
    Stage* stage_ = nullptr;
};

class Stage : public QObject {
    Q_OBJECT

public:
    // Seeded and listening on return.
    explicit Stage(const Options& options = {});
    ~Stage() override;

    // Where it is

    QUrl api_url() const;  // also the hosted domain
    QUrl push_url() const;
    QUrl feed_url() const;
    quint16 relay_port() const;
    QString client_id() const;
    QString password() const;
    QJsonObject description() const;  // stage.json
    // A launch configuration that opens "Demo" and signs in as `email`, or as nobody.
    QJsonObject launch_config(const QString& email = {}) const;

    // Records

    QString organisation_id() const;  // "Demo"
    QString other_organisation_id() const;
    QString channel_id(const QString& name = QStringLiteral("Main")) const;
    QString user_id(const QString& email) const;
    QString membership_id(const QString& email) const;  // in "Demo"; a Viewer's is also its viewer id

    // Each returns the new record's id and publishes nothing.
    QString add_organisation(const QString& name);
    QString add_channel(const QString& name, const QString& organisation_id = {});
    QString add_account(const AccountSeed& seed);  // the user's id; a known address gains the membership
    QString add_ended_broadcast(const BroadcastSeed& seed);
    QString add_device(const QString& email, const QString& device_id = {});

    void remove_channel(const QString& channel_id);
    void clear_history();
    void forget_devices();
    void set_role(const QString& email, Role role);  // in "Demo"
    void set_platform_admin(const QString& email, bool is_admin);

    // Acting as somebody else

    // Runs an operation as that account, with every check and every event, but past the faults and the list
    // of requests. "organisation_id" defaults to "Demo".
    Answer call(const QString& email, const QString& operation, QJsonObject params = {},
                const QJsonObject& body = {});
    // As the seeded Admin. They return the uplink session's and the Broadcast's id; going live starts a
    // session if there is none.
    QString start_uplink(const QString& channel_id);
    QString go_live(const QString& channel_id, const QString& title);

    // Signing in

    QString issue_token(const QString& email);  // the bearer of a new sign-in
    QString last_code(const QString& email) const;
    void expire_codes();
    void expire_tokens();  // bearers are refused until they are renewed
    void revoke_refresh_tokens();
    void end_sign_ins(const QString& email, const QString& reason = QStringLiteral("signed_out"));
    // GET on the authorisation URL redirects at once, as the login hint's account unless this names another.
    // With neither, it shows a page that asks for the address.
    void set_google_account(const QString& email);
    void decline_next_google_sign_in();

    // Requests (`ReceivedRequest` says how operations are named)

    Settings& settings(SettingsChange&& change = {});
    void set_settings(const Settings& settings);
    void fail_next(const QString& operation, const Fault& fault = {}, int times = 1);
    void cancel_faults();  // those that no call has met yet
    // The next call does its work at once, but its answer waits for `release`, and so grows stale.
    void hold_next(const QString& operation);
    int held(const QString& operation) const;
    void release(const QString& operation);  // the oldest held answer
    // The oldest held call's work stays done, but its caller gets the fault in place of the answer.
    void release_as_failure(const QString& operation, const Fault& fault);
    std::vector<ReceivedRequest> requests(const QString& operation = {}) const;
    int count(const QString& operation) const;
    void clear_requests();

    // Outages: while down, every connection is dropped; the port and the state stay.

    void set_api_up(bool up);
    void set_push_up(bool up);
    void restart_push();

    // Push

    // Wraps `data` in an event of "Demo".
    void publish(const QString& topic, const QString& type, const QJsonObject& data);
    QString live_topic() const;
    QString control_room_topic() const;
    int subscribers(const QString& topic) const;
    int push_connections() const;                    // open and authenticated
    std::vector<QJsonObject> push_messages() const;  // all that clients have sent
    void close_push_connections(int close_code);
    void send_push_text(const QString& text);  // as it stands, on every connection

    // Media and diagnostics

    Relay& relay();                                // stage/relay/relay.h
    std::vector<QJsonObject> diagnostics() const;  // the accepted uploads, signed in or not
    std::vector<CrashReport> crash_reports() const;

signals:
    void code_emailed(const QString& email, const QString& code);

private:
    friend class SettingsChange;
    struct Servers;
    std::unique_ptr<Servers> servers_;
};

}  // namespace halvorune::stage
