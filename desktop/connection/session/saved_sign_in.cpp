#include "desktop/connection/session/saved_sign_in.h"

#include <QDir>
#include <QFile>

#include "desktop/api/formats.h"
#include "desktop/core/json_file.h"
#include "desktop/core/log_categories.h"
#include "platform/files.h"

namespace halvorune::desktop::api {
namespace {

constexpr int session_file_version = 2;

}  // namespace

QString SavedSignIn::session_file() const {
    return QDir(config_.profile).filePath("session.json");
}

// A profile named once as C:\Users\Ann and once as c:\users\ann keeps one sign-in where file names ignore
// case.
QString SavedSignIn::refresh_token_key() const {
    const QString profile = QDir(config_.profile).absolutePath();
    return QString("refresh-token|%1|%2")
        .arg(config_.api_url.toString(), platform::file_names_ignore_case ? profile.toLower() : profile);
}

std::optional<SavedSignIn::Saved> SavedSignIn::read_saved() const {
    const auto saved = read_json_object_file(session_file());
    if (!saved || (*saved)["v"].toInt() != session_file_version ||
        (*saved)["api_url"].toString() != config_.api_url.toString()) {
        return std::nullopt;
    }
    // A launch that is told who to be doesn't come up as somebody else.
    if (is_local_stage(config_.stage) && config_.sign_in &&
        (*saved)["email"].toString() != normalise_email(config_.sign_in->email)) {
        return std::nullopt;
    }
    const QString token = keychain_.read(refresh_token_key()).value_or("");
    if (token.isEmpty()) return std::nullopt;
    return Saved{.refresh_token = token,
                 .user_id = (*saved)["user_id"].toString(),
                 .email = (*saved)["email"].toString()};
}

void SavedSignIn::save_sign_in(const Me& member) const {
    const QJsonObject json{{"v", session_file_version},
                           {"api_url", config_.api_url.toString()},
                           {"email", normalise_email(member.email)},
                           {"user_id", member.user_id}};
    if (!write_json_file(session_file(), json, FileAccess::owner_only)) {
        qCWarning(log_session, "can't write %s: the next run signs in again", qUtf8Printable(session_file()));
    }
}

void SavedSignIn::keep_refresh_token(const QString& token) const {
    if (!token.isEmpty()) {
        if (keychain_.write(refresh_token_key(), token)) return;
        qCWarning(log_session, "the keychain refused the sign-in: the next run signs in again");
    }
    // What the keychain still holds may be the previous member's.
    keychain_.remove(refresh_token_key());
}

void SavedSignIn::erase() const {
    QFile::remove(session_file());
    keychain_.remove(refresh_token_key());
}

}  // namespace halvorune::desktop::api
