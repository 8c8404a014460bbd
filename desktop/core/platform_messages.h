// Qt's own messages about the system that say one thing many times, folded before they are logged. Any
// thread may call it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace halvorune::desktop {

struct QtMessage {
    QtMsgType type;
    const char* category;
    QString text;
};

// The message to log in place of this one, or nothing when it was said already.
std::optional<QtMessage> fold_platform_message(QtMessage message);

}  // namespace halvorune::desktop
