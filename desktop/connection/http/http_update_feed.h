// Reads the update feed over HTTP, never from a cache. UI thread only.
#pragma once

#include "desktop/api/update_feed.h"
#include "desktop/connection/http/http_client.h"

namespace halvorune::desktop::api {

class HttpUpdateFeed final : public UpdateFeed {
public:
    static constexpr qint64 most_bytes = 256 * 1024;

    // `url` is the document's own.
    HttpUpdateFeed(const QUrl& url, const QString& version);

    void fetch(std::function<void(const UpdateFeedResult&)> done) override;

private:
    HttpRequest request_;
    HttpClient http_;
};

}  // namespace halvorune::desktop::api
