/*
 * Builds the two setup steps and keeps them in line with the capture devices, the Channel list and
 * the uplink. A changed source goes to the preview, is measured, and then counts with the other
 * facts in start_facts(), from which the Start button gets its state and its tooltip. start()
 * checks those facts again before it hands the Channel and the source to the uplink. While there
 * is a session, refresh() leaves the preview alone, as the device is then the sender's.
 */
#include "desktop/screens/stream/setup/setup_view.h"

#include <algorithm>

#include "desktop/api/session.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/controls/selectable_list.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/columns.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/headings.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/kit/video/video_frame.h"
#include "desktop/kit/video/video_tile.h"
#include "desktop/screens/stream/setup/local_preview.h"
#include "desktop/screens/stream/setup/saved_choice.h"
#include "desktop/screens/stream/setup/source_picker.h"
#include "desktop/screens/stream/status/status_texts.h"
#include "desktop/services/media_factory.h"

namespace halvorune::desktop::stream {
namespace {

constexpr int least_start_width = 200;

using kit::named;
using Item = kit::SelectableList::Item;

// An autopilot source wins, and the saved choice isn't read. Otherwise the second field stays
// empty.
SourceChoice first_source_choice(const LaunchConfig& config) {
    if (const auto* autopilot = autopilot_settings(config))
        return {{.uri = autopilot->source}, autopilot->source};
    return {load_choice(config.profile).source, {}};
}

// The reason a Channel can't be used serves as its detail, its tooltip and, by being empty or not,
// its enabled state.
Item item_for(const Channel& channel, const QString& in_use) {
    return {.id = channel.id,
            .title = channel.name,
            .detail = in_use.isEmpty() ? "Available" : in_use,
            .enabled = in_use.isEmpty(),
            .tooltip = in_use};
}

}  // namespace

// Null on a stage that isn't local, even if the autopilot is configured. The result points into
// `config` and lasts no longer than that.
const LaunchConfig::AutopilotStream* autopilot_settings(const LaunchConfig& config) {
    return is_local_stage(config.stage) && config.autopilot.stream ? &*config.autopilot.stream : nullptr;
}

SetupView::SetupView(AppContext& context, ChannelList& channels, Uplink& uplink, LocalPreview& preview,
                     media::Presenter& presenter)
    : kit::Page(kit::PageLayout::wide),
      context_(context),
      channels_(channels),
      uplink_(uplink),
      preview_(preview) {
    setObjectName("setup");
    auto* columns = add(new kit::Columns(32));
    columns->add(make_source_step(presenter), 560, 999);
    columns->add(make_channel_step(), 460, 1, 600);

    // The steps create the widgets that are connected here, so they have to be built first.
    connect(source_picker_, &SourcePicker::changed, this, &SetupView::refresh);
    connect(channel_list_, &kit::SelectableList::chosen, this, &SetupView::update_start_button);
    connect(start_button_, &kit::Button::clicked, this, [this] { start(); });
    connect(&channels, &ChannelList::changed, this, &SetupView::refresh_channel_choice);
    connect(&uplink, &Uplink::began, this, [this] {
        // Uplink fills in the session before it emits `began`. Saving here rather than at the
        // click keeps a failed start from replacing the last choice.
        save_choice(context_.config.profile, {uplink_.session()->channel_id, uplink_.session()->source});
    });
    connect(&uplink, &Uplink::ended, this,
            [this](const QString& reason) { message_->show_message(reason, kit::MessageTone::neutral); });
}

void SetupView::choose(const QString& channel_id, const QString& source_uri) {
    channel_list_->select(channel_id);
    source_picker_->use_source(source_uri);
}

// `done` may be empty, and is then skipped. A caller other than the button can come while starting
// isn't possible, so this is checked here and reported as an error.
void SetupView::start(Uplink::Done done) {
    if (!can_start()) {
        if (done) done(api::ApiError{.code = "not_ready_to_start"});
        return;
    }
    message_->clear();
    // Relies on can_start() being false when no Channel is selected, as selected_channel() is then
    // null.
    uplink_.start(*selected_channel(), source_picker_->selected_source(),
                  api::while_alive(this, [this, done](const std::optional<api::ApiError>& error) {
                      if (error) message_->show_message(kit::error_text(*error), kit::MessageTone::danger);
                      if (done) done(error);
                  }));
}

bool SetupView::has_video() const {
    return preview_.has_video();
}

// The preview comes before the button, whose state depends on the preview's error and video. With
// a session, measuring would also reset the kept height to 0, because release() has cleared the
// source.
void SetupView::refresh() {
    if (!uplink_.session()) {
        apply_preview_source();
        refresh_preview_checks();
    }
    update_start_button();
}

QWidget* SetupView::make_source_step(media::Presenter& presenter) {
    auto* step = new kit::Section(new kit::StepHeader(1, "Pick the capture device"), 16);
    source_picker_ =
        new SourcePicker(first_source_choice(context_.config), context_.media.make_device_monitor());
    step->add(new kit::FormField("Capture device", source_picker_));
    // Shown only where the system can't offer capture devices at all.
    const QString unavailable = source_picker_->devices_unavailable();
    devices_hint_ = step->add(named(
        "devices_unavailable", new kit::Hint(unavailable, kit::Icon::warning, kit::MessageTone::warning)));
    devices_hint_->setVisible(!unavailable.isEmpty());

    preview_frame_ = step->add(named("setup_preview", new kit::VideoFrame));
    preview_frame_->set_overlay(named("setup_preview_tile", new VideoTile(presenter)));
    preview_frame_->set_chip("Preview · local", kit::Corner::top_left, kit::BadgeSize::medium);
    checks_ = step->add(named("checks", new kit::CheckLine));
    return step;
}

QWidget* SetupView::make_channel_step() {
    auto* step = new kit::Section(new kit::StepHeader(2, "Choose the Channel"), 22);
    channel_list_ = named("channel", new kit::SelectableList);
    channel_list_->setAccessibleName("Channel");
    step->add(new kit::FormField("Channel", channel_list_));
    channels_message_ = step->add(named("channels_message", new kit::InlineMessage));

    auto* panel = step->add(new kit::Panel(kit::PanelKind::card));
    panel->set_padding(22, 22);
    panel->set_gap(14);
    start_button_ =
        panel->add(named("start", new kit::Button("Start", {.variant = kit::ButtonVariant::primary,
                                                            .size = kit::ButtonSize::hero,
                                                            .expanding = true})));
    // Its text names the Channel, and elides rather than widen the view for a long name.
    start_button_->setMinimumWidth(least_start_width);
    message_ = step->add(named("setup_message", new kit::InlineMessage));
    return step;
}

void SetupView::apply_preview_source() {
    if (uplink_.sender().is_stopping()) return;  // The sender still holds the device.
    const Source& source = source_picker_->selected_source();
    // An empty uri closes the preview. show() ignores a source that is already shown, so each
    // refresh may call this.
    preview_.show(source.presence == Presence::present ? source.uri : QString());
}

void SetupView::refresh_preview_checks() {
    preview_.measure();
    // Tested first, because the preview is closed for a disconnected device and then reports no
    // error of its own.
    if (source_picker_->selected_source().presence == Presence::disconnected) {
        preview_frame_->set_problem(device_disconnected_text);
    } else {
        preview_frame_->set_problem(preview_.error().isEmpty() ? "" : "Can't use this device");
    }

    using kit::CheckState;
    const QString format = video_format_text(preview_.meter().height(), preview_.meter().fps());
    // The uplink and the latency stay pending, as nothing is sent during setup.
    checks_->set_checks({format.isEmpty() ? kit::Check{CheckState::pending, "Video —"}
                                          : kit::Check{CheckState::ok, QString("Video %1").arg(format)},
                         {CheckState::pending, "Uplink —"},
                         {CheckState::pending, "Latency to relay —"}});
}

void SetupView::refresh_channel_choice() {
    // Asked before set_items(), so that the selection is read from the old items.
    const QString wanted = preferred_channel_id();
    std::vector<Item> items;
    for (const Channel& channel : channels_.channels())
        items.push_back(item_for(channel, channels_.in_use_text(channel)));
    channel_list_->set_items(items);
    if (channels_.load_error().isEmpty()) {
        channels_message_->clear();
    } else {
        channels_message_->show_error(channels_.load_error(), [this] { channels_.reload(); });
    }

    // If the wanted Channel can't be selected, the first free one is: with A in use and B and C
    // free, that is B. With none free, no other is tried.
    if (!channel_list_->select(wanted)) {
        const auto first_free = std::ranges::find_if(items, &Item::enabled);
        if (first_free != items.end()) channel_list_->select(first_free->id);
    }
    update_start_button();
}

void SetupView::update_start_button() {
    start_button_->set_busy(uplink_.request() == Request::start, "Starting…");
    // While starting, the button keeps its busy look; its text, tooltip and enabled state wait for
    // a later call.
    if (start_button_->is_busy()) return;

    const Channel* channel = selected_channel();
    const QString obstacle = start_obstacle(start_facts());
    start_button_->setText(channel ? QString("Start · %1").arg(kit::bounded_text(channel->name)) : "Start");
    // Has to follow setText(), which makes a shortcut from an ampersand: "R&D" would give Alt+D.
    start_button_->setShortcut({});  // An "&" in the Channel's name is just a character.
    // can_start() also rules out a running request or session, so the button can be disabled while
    // `obstacle` is empty.
    start_button_->setEnabled(can_start());
    kit::set_plain_tool_tip(
        start_button_,
        channel && obstacle.isEmpty()
            ? QString("Connect to %1. It is Ready, not live, until you go live.").arg(channel->name)
            : obstacle);
}

// The selection in the list comes first, then the autopilot's Channel, then the saved one. An
// autopilot name that isn't found falls through to the saved id, which may name a Channel that is
// gone, or be empty.
QString SetupView::preferred_channel_id() const {
    if (QString selected = channel_list_->selected_key(); !selected.isEmpty()) return selected;
    if (const auto* autopilot = autopilot_settings(context_.config)) {
        if (const Channel* channel = channels_.find_named(autopilot->channel)) return channel->id;
    }
    return load_choice(context_.config.profile).channel_id;
}

// A Channel that was free when selected may have been taken since, and then counts as not
// selected.
const Channel* SetupView::selected_channel() const {
    const Channel* channel = channels_.find(channel_list_->selected_key());
    return channel && channels_.in_use_text(*channel).isEmpty() ? channel : nullptr;
}

// `any_channel_free` comes from the items on screen, so refresh_channel_choice() sets them before
// it updates the button.
StartFacts SetupView::start_facts() const {
    return {.has_sender = uplink_.sender().is_available(),
            .sender_stopping = uplink_.sender().is_stopping(),
            .channels_loaded = channels_.loaded(),
            .channels_error = channels_.load_error(),
            .any_channel_free = std::ranges::any_of(channel_list_->items(), &Item::enabled),
            .channel_selected = selected_channel() != nullptr,
            .source = source_picker_->selected_source(),
            .preview_error = preview_.error(),
            .has_video = preview_.has_video(),
            .device_registered = !context_.session.device_id().isEmpty()};
}

bool SetupView::can_start() const {
    return !uplink_.busy() && !uplink_.session() && start_obstacle(start_facts()).isEmpty();
}

}  // namespace halvorune::desktop::stream
