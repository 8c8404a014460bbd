// A stage, and one install of the program that talks to it.
#pragma once

#include "tests/desktop/connection/waiting.h"
#include "tests/support/stage_client.h"

namespace halvorune::desktop::api {

namespace seeded = stage::seeded;

class ConnectionFixture : public testing::Test {
protected:
    LocalSession& session() { return app->session(); }

    bool becomes_signed_in() {
        return run_until([&] { return session().is_signed_in(); });
    }

    bool is_held(const QString& operation) {
        return run_until([&] { return stage.held(operation) > 0; });
    }

    // Lets the oldest held answer go, and waits until the client has taken in all that is on its way.
    void release(const QString& operation) {
        stage.release(operation);
        EXPECT_TRUE(run_until([&] { return app->client().is_idle(); }));
    }

    stage::Stage stage;
    test::StageClient app{stage};
};

}  // namespace halvorune::desktop::api
