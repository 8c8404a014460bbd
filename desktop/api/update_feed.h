// The update feed: the document in which an update server names the newest release, and the oldest one that
// may still run.
#pragma once

#include <QUrl>

#include <functional>

#include "base/result.h"
#include "desktop/api/version.h"

namespace halvorune::desktop::api {

struct ReleaseNotes {
    QString id;  // Never empty.
    QString markdown;
};

struct UpdateFeedDocument {
    Version latest;
    Version minimum;                    // Never above the latest.
    std::optional<ReleaseNotes> notes;  // Of the latest.
};

struct UpdateFeedError {
    enum class Kind : std::uint8_t { unreachable = 0, invalid = 1 };

    Kind kind = Kind::unreachable;
    QString message;  // For the log.
};

using UpdateFeedResult = halvorune::Result<UpdateFeedDocument, UpdateFeedError>;

UpdateFeedResult parse_update_feed(const QByteArray& bytes);

// The document's address below the launch configuration's; empty when that is.
QUrl feed_url(const QUrl& base);

// UI thread only.
class UpdateFeed {
public:
    virtual ~UpdateFeed() = default;

    // Calls `done` once, later, unless the feed is destroyed first.
    virtual void fetch(std::function<void(const UpdateFeedResult&)> done) = 0;
};

}  // namespace halvorune::desktop::api
