// What the shell lends a screen, made of real parts: a client signed in at a stage, the media factory, the
// viewer pool and a status file. A screen that is built on it is destroyed before it.
#pragma once

#include "desktop/services/media_factory.h"
#include "desktop/services/status_file.h"
#include "desktop/services/viewer_pool.h"
#include "desktop/shell/screen.h"
#include "tests/support/stage_client.h"

namespace halvorune::test {

struct ScreenBench {
    // With an empty address nobody is signed in.
    ScreenBench(stage::Stage& stage, const QString& email);

    StageClient client;
    desktop::api::ApiServices& services;
    desktop::StatusFile status{QString()};  // Read it with `document`.
    std::unique_ptr<desktop::MediaFactory> media;
    int viewer_engines_made = 0;
    desktop::ViewerPool viewers;  // Without a grace period until it is given a `schedule`.
    desktop::AppContext context;
};

}  // namespace halvorune::test
