// The diagnostics service of a profile, sending anonymously to a stage, with waits short enough for a test.
#pragma once

#include <gmock/gmock.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "desktop/connection/http/http_diagnostics_transport.h"
#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "desktop/services/diagnostics/diagnostics.h"
#include "stage/stage.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::services {

using namespace std::chrono_literals;
using test::run_until;

class DiagnosticsFixture : public testing::Test {
protected:
    static constexpr char uploads[] = "/diagnostics/anonymous";

    DiagnosticsFixture() { restart(); }

    void restart() {
        diagnostics = std::make_unique<Diagnostics>(transport, log, settings_file(profile.path()),
                                                    api::client_context("1.0.0"), new_device_id(), timings);
        diagnostics->mark_running();
    }

    stage::Stage stage;
    QTemporaryDir profile;
    LogStore log;
    api::HttpApiClient client{stage.api_url(), "1.0.0"};
    api::HttpDiagnosticsTransport transport{client};
    DiagnosticsTimings timings{
        .batch_delay = 1ms, .anonymous_interval = 1ms, .first_retry = 1ms, .longest_retry = 20ms};
    std::unique_ptr<Diagnostics> diagnostics;
};

}  // namespace halvorune::desktop::services
