// An update service for version 1.2.0, reading a feed over loopback HTTP, with downloads that end when and
// how a test says.
#pragma once

#include <QJsonDocument>
#include <QTemporaryDir>

#include "desktop/connection/http/http_update_feed.h"
#include "desktop/services/updates/update_service.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt.h"

namespace halvorune::test {

struct UpdateBench : desktop::UpdateInstaller {
    UpdateBench() { restart(); }

    // The next run, on the same profile.
    void restart() {
        service = std::make_unique<desktop::services::UpdateService>(
            desktop::api::Version{1, 2, 0},
            desktop::services::UpdateDeps{feed, *this, profile.filePath("settings.ini"), clock,
                                          [this](const auto& event) { events.push_back(event); },
                                          [this] { ++quits; }},
            desktop::services::UpdateConfig{.channel = "beta", .retry = retry});
    }

    // Has the service read whatever the server answers next.
    void check() {
        service->check();
        if (!run_until(
                [this] { return service->check_status() != desktop::services::CheckStatus::checking; })) {
            throw std::runtime_error("the check never ended");
        }
    }

    void offer(const QString& latest, const QString& minimum = "1.0.0", const QJsonValue& notes = {}) {
        server.answer(
            200,
            QJsonDocument(QJsonObject{{"latest", latest}, {"minimum", minimum}, {"notes", notes}}).toJson());
        check();
    }

    void finish_download(const Outcome& outcome = {}) { std::exchange(on_downloaded, {})(outcome); }

    void check_and_download(const QString& wanted_version,
                            std::function<void(const Outcome&)> done) override {
        downloads.append(wanted_version);
        on_downloaded = std::move(done);
    }
    Outcome apply() override { return apply_outcome; }

    std::chrono::milliseconds retry{1};  // For the service that `restart` makes.
    QStringList downloads;
    std::function<void(const Outcome&)> on_downloaded;
    Outcome apply_outcome;
    std::vector<desktop::api::DiagnosticEvent> events;
    int quits = 0;

    QTemporaryDir profile;
    ManualClock clock;
    CannedHttpServer server;
    desktop::api::HttpUpdateFeed feed{server.url("/feed.json"), "1.2.0"};
    std::unique_ptr<desktop::services::UpdateService> service;
};

}  // namespace halvorune::test
