#include "desktop/connection/sign_in/google_sign_in.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "desktop/api/formats.h"
#include "desktop/connection/sign_in/hosted_domain.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::api {
namespace {

constexpr int verifier_bytes = 32;
constexpr int state_bytes = 16;

QString base64_url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString random_text(int byte_count) {
    QByteArray bytes(byte_count, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->generate());
    return base64_url(bytes);
}

ApiError cancelled(const QString& message) {
    return {.code = "cancelled", .message = message};
}

ApiError google_failed(const QString& message) {
    return {.code = "google_failed", .message = message};
}

ApiError read_refusal(const QString& error, const QString& description) {
    static const QRegularExpression no_account(R"(No Halvorune account for (\S+?)\.?\s*$)");
    if (const auto match = no_account.match(description); match.hasMatch()) {
        return {
            .status = http_status::forbidden, .code = "no_account", .message = match.captured(1).toLower()};
    }
    if (error == "access_denied") return cancelled(description);
    return google_failed(description.isEmpty() ? error : description);
}

}  // namespace

// A QObject so that it can guard its own continuations: the answers of an attempt that has ended are dropped.
struct GoogleSignIn::GoogleAttempt : QObject {
    Promise<Result<QString>> promise;
    QString email;
    bool for_invitation = false;
    QString verifier = random_text(verifier_bytes);
    QString redirect_uri;
    QUrl url;

    ApiError wrong_google() const { return {.code = "wrong_google", .message = email}; }

    // The invited address has an account, so a Google address without one is the wrong address.
    ApiError explain(const ApiError& error) const {
        return for_invitation && error.code == "no_account" ? wrong_google() : error;
    }
};

QString pkce_challenge(const QString& verifier) {
    return base64_url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

GoogleSignIn::GoogleSignIn(HostedDomain* domain, OpenInBrowser open_in_browser, Adopt adopt,
                           const GoogleOptions& options)
    : domain_(domain),
      open_in_browser_(std::move(open_in_browser)),
      adopt_(std::move(adopt)),
      redirect_(options.ports) {
    connect(&redirect_, &LoopbackRedirect::answered, this, &GoogleSignIn::google_answered);
    answer_timer_.setInterval(options.answer_wait);
    connect_single_shot(answer_timer_, this, [this] {
        qCInfo(log_sign_in, "Google didn't answer in time");
        finish_google(cancelled("Google didn't answer"));
    });
}

GoogleSignIn::~GoogleSignIn() {
    finish_google(cancelled({}));
}

QFuture<Result<QString>> GoogleSignIn::start(const QString& email, bool for_invitation) {
    finish_google(cancelled("Another sign-in started"));
    if (!domain_)
        return ready_future<Result<QString>>(ApiError{.code = "no_pool", .message = "No hosted domain"});

    const QString state = random_text(state_bytes);
    if (!redirect_.listen(state)) {
        return ready_future<Result<QString>>(google_failed("No free port for Google's answer"));
    }

    attempt_ = std::make_unique<GoogleAttempt>();
    attempt_->email = normalise_email(email);
    attempt_->for_invitation = for_invitation;
    attempt_->redirect_uri = redirect_.redirect_uri();
    attempt_->url = domain_->authorize_url(attempt_->redirect_uri, pkce_challenge(attempt_->verifier), state,
                                           attempt_->email);
    QFuture<Result<QString>> future = attempt_->promise.future();

    answer_timer_.start();
    qCInfo(log_sign_in, "signing in with Google in the browser");
    if (!open_in_browser_(attempt_->url)) finish_google(google_failed("The browser didn't open"));
    return future;
}

void GoogleSignIn::reopen_browser() {
    if (attempt_) open_in_browser_(attempt_->url);
}

void GoogleSignIn::cancel() {
    finish_google(cancelled("Cancelled"));
}

void GoogleSignIn::google_answered(const QUrlQuery& query) {
    if (!attempt_) return;
    const auto item = [&](const char* key) { return query.queryItemValue(key, QUrl::FullyDecoded); };

    if (const QString error = item("error"); !error.isEmpty()) {
        const QString description = item("error_description");
        qCInfo(log_sign_in, "Google refused: %s %s", qUtf8Printable(error), qUtf8Printable(description));
        return finish_google(attempt_->explain(read_refusal(error, description)));
    }
    answer_timer_.stop();
    while_alive(attempt_.get(),
                domain_->exchange_code(item("code"), attempt_->verifier, attempt_->redirect_uri),
                std::bind_front(&GoogleSignIn::on_tokens, this));
}

void GoogleSignIn::on_tokens(const Result<Tokens>& tokens) {
    if (!tokens) return finish_google(tokens.error());

    const QString email = email_of(tokens->id_token);
    if (attempt_->for_invitation && email != attempt_->email) {
        qCInfo(log_sign_in, "Google signed in as another address than the invitation's");
        return finish_google(attempt_->wrong_google());
    }

    // Adopting signs the previous member out, and whoever hears of that may end this attempt.
    const QPointer<QObject> attempt(attempt_.get());
    const auto adopted = adopt_(*tokens, email);
    while_alive(attempt, adopted, [this, email](const std::optional<ApiError>& error) {
        finish_google(error ? Result<QString>(attempt_->explain(*error)) : email);
    });
}

void GoogleSignIn::finish_google(const Result<QString>& result) {
    if (!attempt_) return;
    answer_timer_.stop();
    redirect_.close();
    const Promise<Result<QString>> promise = attempt_->promise;
    attempt_.reset();
    promise.resolve(result);
}

}  // namespace halvorune::desktop::api
