// What the sender is doing, in words and colours. Pure functions.
#pragma once

#include <QString>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/tones.h"
#include "media/engine/sender_engine.h"

namespace halvorune::desktop::stream {

// For the log and the status file.
QString sender_state_name(media::SenderState state);
QString sender_state_word(media::SenderState state);
kit::StatusTone status_surface_tone(const media::SenderStatus& status);
kit::Icon big_status_glyph(media::SenderState state);

QString status_headline(const media::SenderStatus& status, const QString& channel_name);
QString cause_text(std::string_view detail);
bool is_no_video_cause(std::string_view detail);
bool is_weak_uplink_cause(std::string_view detail);

// "1080p30", "1080p" while the rate is unknown, and empty while the height is.
QString video_format_text(int height, double fps);

}  // namespace halvorune::desktop::stream
