// The barest clients of the stage, so that its tests owe nothing to the desktop's.
#pragma once

#include <gmock/gmock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <memory>
#include <utility>

#include "stage/stage.h"
#include "tests/support/qt.h"

namespace halvorune::stage {

using Headers = QHash<QByteArray, QByteArray>;

// What came back over HTTP. Without a response from the server, status is 0, as the missing
// attribute converts to that; whole is false only when the server closed the connection before the
// reply was complete.
struct Reply {
    int status = 0;
    QByteArray bytes;
    QUrl location;
    bool whole = false;

    // A body that isn't a JSON object reads as an empty one, so text() then gives an empty string
    // instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(bytes).object(); }
    QString text(const QString& key) const { return json().value(key).toString(); }
};

class Http {
public:
    explicit Http(QUrl base) : base_(std::move(base)) {
        // A redirect is handed back as it is, with its status and location, since following it
        // would hide both from the test.
        network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    std::unique_ptr<QNetworkReply> begin(const QByteArray& verb, const QString& path, const Headers& headers,
                                         const QByteArray& body = {}) {
        // An absolute URL in path replaces base_ altogether, which lets a test call an address
        // that the server itself handed out.
        QNetworkRequest request(base_.resolved(QUrl(path)));
        for (const QByteArray& name : headers.keys()) request.setRawHeader(name, headers[name]);
        return std::unique_ptr<QNetworkReply>(network_.sendCustomRequest(request, verb, body));
    }

    static Reply finish(const std::unique_ptr<QNetworkReply>& reply) {
        // A reply that doesn't finish in time fails the test here, but is still read.
        EXPECT_TRUE(test::run_until([&] { return reply->isFinished(); }));
        return {.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                .bytes = reply->readAll(),
                .location = reply->header(QNetworkRequest::LocationHeader).toUrl(),
                .whole = reply->error() != QNetworkReply::RemoteHostClosedError};
    }

    static Headers bearer(const QString& token) {
        Headers headers{{"Content-Type", "application/json"}};
        // An empty token leaves the header out altogether, which is how a call is made with no
        // sign-in.
        if (!token.isEmpty()) headers["Authorization"] = "Bearer " + token.toUtf8();
        return headers;
    }

    Reply get(const QString& path, const QString& token = {}) {
        return finish(begin("GET", path, bearer(token)));
    }

    Reply post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        return finish(begin("POST", path, bearer(token), QJsonDocument(body).toJson()));
    }

private:
    QUrl base_;
    QNetworkAccessManager network_;
};

class PushListener {
public:
    PushListener(const Stage& stage, const QString& token) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            // Events pile up in events_, while any other message overwrites answer_: an error by
            // its code, the rest by their type.
            if (message["type"] == "event") {
                events_.push_back(message["event"].toObject());
            } else {
                answer_ =
                    message["type"] == "error" ? message["code"].toString() : message["type"].toString();
            }
        });
        socket_.open(stage.push_url());
        EXPECT_TRUE(test::run_until([&] { return is_open(); }));
        send({{"type", "auth"}, {"token", token}});
    }

    bool is_open() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    int close_code() const { return socket_.closeCode(); }

    // "ack", the refusal's code, or nothing when the connection was closed.
    QString subscribe(const QString& topic) {
        return ask({{"type", "subscribe"}, {"id", "s1"}, {"channel", topic}});
    }

    // All that was published since the last call: it comes before the answer to a ping.
    std::vector<QJsonObject> take_events() {
        ask({{"type", "ping"}});
        return std::exchange(events_, {});
    }

    QString take_event_types() {
        QStringList types;
        for (const QJsonObject& event : take_events()) types += event["type"].toString();
        return types.join(' ');
    }

private:
    void send(const QJsonObject& message) { socket_.sendTextMessage(QJsonDocument(message).toJson()); }

    QString ask(const QJsonObject& message) {
        // Emptied first so that the previous answer can't end the wait. There is one slot and no
        // matching of ids, so questions have to go one at a time.
        answer_.clear();
        send(message);
        EXPECT_TRUE(test::run_until([&] { return !answer_.isEmpty() || !is_open(); }));
        return answer_;
    }

    std::vector<QJsonObject> events_;
    QString answer_;
    // Declared last so that it is destroyed first, while the members its handler writes to still
    // exist.
    QWebSocket socket_;
};

class StageTest : public testing::Test {
protected:
    QString org(const QString& rest) const { return "/v1/organisations/" + stage.organisation_id() + rest; }

    // Must stand before http, whose initialiser asks the stage for its address.
    Stage stage;
    Http http{stage.api_url()};
};

}  // namespace halvorune::stage
