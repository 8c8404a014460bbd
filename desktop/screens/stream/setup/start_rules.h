// Why a session can't be started yet.
#pragma once

#include "desktop/screens/stream/setup/source_choice.h"

namespace halvorune::desktop::stream {

struct StartFacts {
    bool has_sender = false;
    bool sender_stopping = false;
    bool channels_loaded = false;
    QString channels_error;  // Why they could not be read.
    bool any_channel_free = false;
    bool channel_selected = false;
    Source source;
    QString preview_error;
    bool has_video = false;
    bool device_registered = false;
};

// The first thing in the way, as the member is told it. Empty when there is none.
QString start_obstacle(const StartFacts& facts);

}  // namespace halvorune::desktop::stream
