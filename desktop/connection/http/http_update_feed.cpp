#include "desktop/connection/http/http_update_feed.h"

#include <QNetworkReply>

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

HttpUpdateFeed::HttpUpdateFeed(const QUrl& url, const QString& version) : request_(url) {
    request_.setRawHeader("Accept", "application/json");
    request_.setRawHeader("X-Halvorune-Client", client_header(version));
    request_.setRawHeader("Cache-Control", "no-cache");
    request_.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request_.setTransferTimeout(feed_timeout_ms);
}

void HttpUpdateFeed::fetch(std::function<void(const UpdateFeedResult&)> done) {
    QNetworkReply* const reply = network_.get(request_);
    while_alive(reply, await_answer(reply, {.most_body_bytes = most_bytes}),
                [done = std::move(done)](const Result<HttpAnswer>& answer) { done(read_feed(answer)); });
}

}  // namespace halvorune::desktop::api
