// The contract between the shell and a screen: what the screen is lent, how it is made, and the dynamic
// properties through which it talks back. For the UI thread.
#pragma once

#include <string_view>

class QWidget;

namespace halvorune::media {
class TicketProvider;
}

namespace halvorune::desktop {

namespace api {
class ApiClient;
class PushClient;
class Session;
}  // namespace api

class MediaFactory;
class StatusFile;
class ViewerPool;
struct LaunchConfig;

// Everything here outlives every screen.
struct AppContext {
    api::ApiClient& api;
    api::PushClient& push;
    api::Session& session;
    MediaFactory& media;
    media::TicketProvider& tickets;
    const LaunchConfig& config;  // Its organisation is the one on show, for the whole life of a screen.
    StatusFile& status;
    ViewerPool& viewers;
};

// The shell builds a screen when it is first shown, and destroys it at sign-out, at a change of
// organisation and at deactivation.
struct ScreenEntry {
    std::string_view key;
    QWidget* (*factory)(AppContext& context, QWidget* parent);
};

// Set on the widget that the factory returned.
namespace screen_property {
// A QVariantMap of "text" and "tone", shown on the screen's navigation button.
inline constexpr char nav_badge[] = "halvorune_nav_badge";
// The id of the organisation in which the service refused the screen access.
inline constexpr char access_refused[] = "halvorune_access_refused";
// A sentence that tells what leaving would end.
inline constexpr char leave_warning[] = "halvorune_leave_warning";
// Whatever the screen needs to be rebuilt as it was; the shell hands it back after a deactivation.
inline constexpr char resume[] = "halvorune_resume";
}  // namespace screen_property

}  // namespace halvorune::desktop
