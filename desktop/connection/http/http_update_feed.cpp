#include "desktop/connection/http/http_update_feed.h"

#include "desktop/api/futures.h"
#include "desktop/connection/http/http.h"

namespace halvorune::desktop::api {
namespace {

constexpr int feed_timeout_ms = 30'000;

UpdateFeedResult read_feed(const Result<HttpAnswer>& answer) {
    using enum UpdateFeedError::Kind;
    if (answer && !answer->succeeded())
        return UpdateFeedError{unreachable, QString("HTTP %1").arg(answer->status)};
    if (!answer && answer.error().code == "bad_response") return UpdateFeedError{invalid, "too big"};
    if (!answer) return UpdateFeedError{unreachable, answer.error().message};
    return parse_update_feed(answer->body);
}

}  // namespace

HttpUpdateFeed::HttpUpdateFeed(const QUrl& url, const QString& version)
    // The feed carries no credential, and is often served from storage behind a redirect.
    : request_{.url = url,
               .headers = {{"Accept", "application/json"},
                           {"X-Halvorune-Client", client_header(version)},
                           {"Cache-Control", "no-cache"}},
               .follows_other_origins = true} {}

void HttpUpdateFeed::fetch(std::function<void(const UpdateFeedResult&)> done) {
    const AnswerLimits limits{.most_body_bytes = most_bytes, .transfer_timeout_ms = feed_timeout_ms};
    while_alive(&http_, http_.send(request_, limits),
                [done = std::move(done)](const Result<HttpAnswer>& answer) { done(read_feed(answer)); });
}

}  // namespace halvorune::desktop::api
