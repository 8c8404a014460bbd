// Blocking downloads, for any thread but the application's own.
#pragma once

#include <QUrl>

#include <shared_mutex>

class QIODevice;

namespace halvorune::platform::updater {

// Held for as long as a call may download. The application object's destructor breaks downloads off and waits
// for these, so that no detached thread is inside Qt while the process exits.
[[nodiscard]] std::shared_lock<std::shared_mutex> hold_off_exit();

// Only over HTTPS or from this machine, redirects included: the index is what vouches for a package.
void download(const QUrl& url, QIODevice& destination, qint64 most_bytes);

}  // namespace halvorune::platform::updater
