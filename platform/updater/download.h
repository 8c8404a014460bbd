// Blocking downloads, for any thread but the application's own.
#pragma once

#include <QUrl>

#include <chrono>
#include <shared_mutex>

class QIODevice;

namespace halvorune::platform::updater {

// Held for as long as a call may download. The application object's destructor breaks downloads off and waits
// for these, so that no detached thread is inside Qt while the process exits.
[[nodiscard]] std::shared_lock<std::shared_mutex> hold_off_exit();

// How slow a download may be before it has stalled: one that takes fewer than `least_bytes` in any `window`
// fails, since a server that drips a byte now and then never lets a transfer time out.
struct Progress {
    std::chrono::milliseconds window{60'000};
    qint64 least_bytes = qint64{64} << 10;
};

// Only over HTTPS or from this machine, redirects included: the index is what vouches for a package. What
// arrives goes on into `destination` as it comes, and no more than a little of it is held in memory.
void download(const QUrl& url, QIODevice& destination, qint64 most_bytes, Progress least = {});

}  // namespace halvorune::platform::updater
