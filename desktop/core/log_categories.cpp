#include "desktop/core/log_categories.h"

namespace halvorune::desktop {

Q_LOGGING_CATEGORY(log_app, "halvorune.app")
Q_LOGGING_CATEGORY(log_engine, "halvorune.engine")
Q_LOGGING_CATEGORY(log_shell, "halvorune.shell")
Q_LOGGING_CATEGORY(log_account, "halvorune.account")
Q_LOGGING_CATEGORY(log_api, "halvorune.api")
Q_LOGGING_CATEGORY(log_push, "halvorune.push")
Q_LOGGING_CATEGORY(log_session, "halvorune.session")
Q_LOGGING_CATEGORY(log_sign_in, "halvorune.sign_in")
Q_LOGGING_CATEGORY(log_tickets, "halvorune.tickets")
Q_LOGGING_CATEGORY(log_keychain, "halvorune.keychain")
Q_LOGGING_CATEGORY(log_diagnostics, "halvorune.diagnostics")
Q_LOGGING_CATEGORY(log_updater, "halvorune.updater")
Q_LOGGING_CATEGORY(log_kit, "halvorune.kit")
Q_LOGGING_CATEGORY(log_stream, "halvorune.stream")
Q_LOGGING_CATEGORY(log_watch, "halvorune.watch")

}  // namespace halvorune::desktop
