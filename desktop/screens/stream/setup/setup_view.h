// The page on which a member picks a capture source and a Channel, and starts a session. UI thread only.
#pragma once

#include "desktop/core/launch_config.h"
#include "desktop/kit/layout/page.h"
#include "desktop/screens/stream/session/uplink.h"
#include "desktop/screens/stream/setup/start_rules.h"
#include "desktop/shell/screen.h"

namespace halvorune::desktop::kit {
class Button;
class CheckLine;
class InlineMessage;
class Hint;
class SelectableList;
class VideoFrame;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::stream {

class SourcePicker;

// Null unless the launch configuration asks for the autopilot, on a stage that allows it.
const LaunchConfig::AutopilotStream* autopilot_settings(const LaunchConfig& config);

class SetupView : public kit::Page {
    Q_OBJECT

public:
    // `preview` draws on `presenter`. Everything given outlives the view.
    SetupView(AppContext& context, ChannelList& channels, Uplink& uplink, LocalPreview& preview,
              media::Presenter& presenter);

    void choose(const QString& channel_id, const QString& source_uri);
    // Starts a session with what is chosen. While something is in the way, `done` gets "not_ready_to_start".
    void start(Uplink::Done done = {});

    bool has_video() const;
    // Measures the preview and shows what follows from it. Cheap when nothing has changed.
    void refresh();

private:
    QWidget* make_source_step(media::Presenter& presenter);
    QWidget* make_channel_step();

    void apply_preview_source();
    void refresh_preview_checks();
    void refresh_channel_choice();
    void update_start_button();

    QString preferred_channel_id() const;
    const Channel* selected_channel() const;  // Null unless it is free for this computer.
    StartFacts start_facts() const;
    bool can_start() const;

    AppContext& context_;
    ChannelList& channels_;
    Uplink& uplink_;
    LocalPreview& preview_;

    SourcePicker* source_picker_ = nullptr;
    kit::VideoFrame* preview_frame_ = nullptr;
    kit::CheckLine* checks_ = nullptr;
    kit::InlineMessage* channels_message_ = nullptr;
    kit::Hint* devices_hint_ = nullptr;
    kit::SelectableList* channel_list_ = nullptr;
    kit::Button* start_button_ = nullptr;
    kit::InlineMessage* message_ = nullptr;
};

}  // namespace halvorune::desktop::stream
