// The logging categories: `qCInfo(log_push, "...")` logs in "halvorune.push".
#pragma once

#include <QLoggingCategory>

namespace halvorune::desktop {

Q_DECLARE_LOGGING_CATEGORY(log_app)
Q_DECLARE_LOGGING_CATEGORY(log_engine)
Q_DECLARE_LOGGING_CATEGORY(log_shell)
Q_DECLARE_LOGGING_CATEGORY(log_account)
Q_DECLARE_LOGGING_CATEGORY(log_api)
Q_DECLARE_LOGGING_CATEGORY(log_push)
Q_DECLARE_LOGGING_CATEGORY(log_session)
Q_DECLARE_LOGGING_CATEGORY(log_sign_in)
Q_DECLARE_LOGGING_CATEGORY(log_tickets)
Q_DECLARE_LOGGING_CATEGORY(log_keychain)
Q_DECLARE_LOGGING_CATEGORY(log_diagnostics)
Q_DECLARE_LOGGING_CATEGORY(log_updater)
Q_DECLARE_LOGGING_CATEGORY(log_kit)
Q_DECLARE_LOGGING_CATEGORY(log_stream)
Q_DECLARE_LOGGING_CATEGORY(log_watch)

}  // namespace halvorune::desktop
