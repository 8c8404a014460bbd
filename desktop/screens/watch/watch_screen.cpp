#include "desktop/screens/watch/watch_screen.h"

#include <QDynamicPropertyChangeEvent>
#include <QScopedValueRollback>
#include <QStackedWidget>

#include "desktop/api/push_client.h"
#include "desktop/api/session.h"
#include "desktop/core/launch_config.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/profile.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/watch/channel_panel.h"
#include "desktop/screens/watch/gate_page.h"
#include "desktop/screens/watch/main_area.h"
#include "desktop/shell/shell.h"

namespace halvorune::desktop::watch {

using media::TicketError;

QWidget* make_watch_screen(AppContext& context, QWidget* parent) {
    return new WatchScreen(context, {}, parent);
}

WatchScreen::WatchScreen(AppContext& context, Timing timing, QWidget* parent)
    : QWidget(parent),
      context_(context),
      organisation_id_(context.config.organisation_id),
      pages_(new QStackedWidget(this)),
      channel_panel_(new ChannelPanel),
      main_area_(new MainArea),
      gate_(new GatePage),
      loader_(context.api, organisation_id_,
              {.delay = timing.reload_delay, .wait_most = timing.reload_wait_most},
              {timing.retry_first, timing.retry_max}),
      live_events_(context.push, organisation_id_),
      tiles_(context, main_area_),
      status_section_(context.status.section("watch")) {
    clock_.start();
    status_section_.add_provider([this] { return tiles_.status(); });
    build_pages();
    load_options();
    connect_widgets();
    connect_sources();
    tick_timer_.callOnTimeout(this, &WatchScreen::tick_tiles);
    tick_timer_.start(timing.tick);

    check_membership();
    reload();
    apply_selection();
}

void WatchScreen::build_pages() {
    auto* watch_page = new kit::Row(0);
    watch_page->add(channel_panel_);
    watch_page->add(main_area_, 1);
    main_area_->set_notice_neighbour(channel_panel_);
    pages_->addWidget(watch_page);
    pages_->addWidget(gate_);
    kit::vbox(0, this)->addWidget(pages_);
}

void WatchScreen::connect_widgets() {
    const auto on_panel_moved = [this] {
        save_options();
        apply_selection();
    };
    connect(channel_panel_, &ChannelPanel::toggled, this,
            [this](const QString& id) { apply_if(selection_.toggle(id)); });
    connect(channel_panel_, &ChannelPanel::open_changed, this, on_panel_moved);
    for (const auto& [changed, option] : {std::pair{&ChannelPanel::auto_add_changed, &selection_.auto_add},
                                          {&ChannelPanel::auto_remove_changed, &selection_.auto_remove},
                                          {&ChannelPanel::show_latency_changed, &show_latency_}}) {
        connect(channel_panel_, changed, this, [this, option = option](bool on) {
            *option = on;
            save_options();
            tick_tiles();
        });
    }

    connect(main_area_, &MainArea::show_channels_clicked, this, [this, on_panel_moved] {
        channel_panel_->set_open(true);
        on_panel_moved();
    });
    connect(main_area_, &MainArea::offer_accepted, this, [this] { apply_if(selection_.accept_offer()); });
    connect(main_area_, &MainArea::offer_declined, this, [this] {
        selection_.drop_offer();
        update_notice();
    });
    connect(gate_, &GatePage::sign_in_again_clicked, this, &WatchScreen::sign_in_again);

    connect(&tiles_, &TileSet::focus_requested, this, [this](const QString& id) {
        selection_.toggle_focus(id);
        apply_selection();
    });
    // Queued, because it destroys the button that is being clicked.
    connect(
        &tiles_, &TileSet::remove_requested, this,
        [this](const QString& id) { apply_if(selection_.remove(id)); }, Qt::QueuedConnection);
}

void WatchScreen::connect_sources() {
    connect(&loader_, &ChannelLoader::loaded, this, [this](const Channels& channels, bool is_cut) {
        channel_panel_->set_cut(is_cut ? kit::cut_list_text(std::ssize(channels), "Channels") : QString());
        apply_if(selection_.set_channels(channels, clock_.elapsed()));
    });
    connect(&loader_, &ChannelLoader::refused, this, [this](int status) {
        refuse_access(EndMode::access_refused, QString("list_channels answered %1").arg(status));
    });
    connect(&tiles_, &TileSet::ticket_failed, this, &WatchScreen::on_ticket_error);
    connect(&context_.push, &api::PushClient::event_received, this, &WatchScreen::on_user_event);
    connect(&live_events_, &api::LiveEvents::received, this, &WatchScreen::on_live_event);
    connect(&live_events_, &api::LiveEvents::resumed, this, &WatchScreen::reload);
    connect(&context_.session, &api::Session::changed, this, &WatchScreen::check_membership);
}

void WatchScreen::load_options() {
    const QString path = settings_file(context_.config.profile);
    selection_.auto_add = read_setting(path, setting::watch_auto_add, true).toBool();
    selection_.auto_remove = read_setting(path, setting::watch_auto_remove, true).toBool();
    show_latency_ = read_setting(path, setting::watch_show_latency, true).toBool();
    channel_panel_->set_options(selection_.auto_add, selection_.auto_remove, show_latency_);
    channel_panel_->set_open(read_setting(path, setting::watch_panel_open, true).toBool());
}

void WatchScreen::save_options() {
    write_settings(settings_file(context_.config.profile),
                   {{setting::watch_auto_add, selection_.auto_add},
                    {setting::watch_auto_remove, selection_.auto_remove},
                    {setting::watch_show_latency, show_latency_},
                    {setting::watch_panel_open, channel_panel_->is_open()}});
}

bool WatchScreen::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange && !writing_resume_ && !ended_ &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == screen_property::resume) {
        apply_if(selection_.apply_resume(property(screen_property::resume).toStringList()));
    }
    return QWidget::event(event);
}

// Qt also calls this when the focused widget is hidden or disabled, and would light up the top bar.
bool WatchScreen::focusNextPrevChild(bool next) {
    const QWidget* const from = focusWidget();
    if (!isVisible() || !from || (from->isVisible() && from->isEnabled())) {
        return QWidget::focusNextPrevChild(next);
    }
    setFocus();
    return true;
}

void WatchScreen::showEvent(QShowEvent*) {
    tiles_.set_shown(true);
    if (selection_.loaded()) reload();
}

void WatchScreen::hideEvent(QHideEvent*) {
    tiles_.set_shown(false);
}

void WatchScreen::apply_if(bool changed) {
    if (changed) apply_selection();
}

// One read of the push connection may hold thousands of events.
void WatchScreen::apply_soon(bool changed) {
    if (!changed || std::exchange(apply_pending_, true)) return;
    QTimer::singleShot(0, this, [this] {
        apply_pending_ = false;
        apply_selection();
    });
}

void WatchScreen::apply_selection() {
    if (ended_) return;
    tiles_.sync(selection_.entries());
    if (selection_.loaded()) {
        const QScopedValueRollback writing(writing_resume_, true);
        setProperty(screen_property::resume, selection_.resume_list());
    }
    const auto frames = tiles_.show_only(selection_.visible_entries());
    channel_panel_->refresh(selection_, waiting_channels_);
    main_area_->set_tiles(frames);
    main_area_->set_empty_state(!frames.empty(), !selection_.channels_in_state(Channel::State::live).empty(),
                                channel_panel_->is_open(),
                                selection_.channels_in_state(Channel::State::ready));
    update_notice();
    tick_tiles();
    main_area_->relayout();  // The tick may have made the frames compact.
}

void WatchScreen::update_notice() {
    main_area_->show_notice(selection_.offer_channel(), selection_.is_full());
}

void WatchScreen::tick_tiles() {
    if (ended_) return;
    const std::int64_t now = clock_.elapsed();
    const TileSet::News news = tiles_.tick(selection_, latency_allowed_ && show_latency_, now);

    bool changed = false;
    for (const auto& [broadcast_id, detail] : news.ended) {
        const QString reason = "the engine's ticket: " + QString::fromStdString(detail);
        if (detail == ticket_error_name(TicketError::session_replaced)) {
            return refuse_access(EndMode::signed_in_elsewhere, reason);
        }
        if (detail == ticket_error_name(TicketError::forbidden))
            return refuse_access(EndMode::access_refused, reason);
        changed |= selection_.broadcast_ended(broadcast_id, now);
    }
    changed |= selection_.purge_ended(now);

    const bool waiting_changed =
        std::exchange(waiting_channels_, news.waiting_channels) != news.waiting_channels;
    if (changed) {
        apply_selection();
    } else if (waiting_changed) {
        channel_panel_->refresh(selection_, waiting_channels_);
    }
}

void WatchScreen::on_user_event(const QString& topic, const QJsonObject& message) {
    if (ended_) return;
    const QString type = message["type"].toString();
    const QJsonObject data = message["data"].toObject();
    if (!topic.startsWith("/user/") || data["organisation_id"].toString() != organisation_id_) return;
    if (type == u"access.revoked") refuse_access(EndMode::access_refused, type);
    if (type == u"session.replaced") tiles_.confirm_replaced();
}

void WatchScreen::on_live_event(const QString& type, const QJsonObject& data) {
    if (ended_) return;
    const QString channel_id = data["channel_id"].toString();
    const QString broadcast_id = data["broadcast_id"].toString();
    if (type == u"note.set") {
        apply_soon(selection_.set_note(channel_id, data["text"].toString()));
    } else if (type == u"note.cleared") {
        apply_soon(selection_.set_note(channel_id, {}));
    } else if (type == u"broadcast.started") {
        // A list from before the start would end the new Broadcast, and an ended one never comes back.
        loader_.distrust_current_load();
        apply_soon(selection_.broadcast_started(channel_id, broadcast_id, data["title"].toString(),
                                                clock_.elapsed()));
    } else if (type == u"broadcast.ended") {
        apply_soon(selection_.broadcast_ended(broadcast_id, clock_.elapsed()));
    } else if (type != u"channel.state_changed" && type != u"channel.changed") {
        return;
    }
    loader_.reload_soon();
}

void WatchScreen::on_ticket_error(const QString& broadcast_id, TicketError error) {
    if (ended_) return;
    const QString name = QString::fromStdString(std::string(ticket_error_name(error)));
    const QString reason = QString("ticket refresh for %1: %2").arg(broadcast_id, name);
    switch (error) {
        case TicketError::not_found:
        case TicketError::forbidden: return refuse_access(EndMode::access_refused, reason);
        case TicketError::session_replaced: return refuse_access(EndMode::signed_in_elsewhere, reason);
        case TicketError::not_live:
            return apply_if(selection_.broadcast_ended(broadcast_id, clock_.elapsed()));
        default: return;
    }
}

void WatchScreen::check_membership() {
    if (ended_ || context_.session.email().isEmpty()) return;
    const auto role = context_.session.role_in(organisation_id_);
    if (!role) return refuse_access(EndMode::access_refused, "the Membership has gone");
    latency_allowed_ = role != api::Role::viewer;
    channel_panel_->set_latency_allowed(latency_allowed_);
    tick_tiles();
}

void WatchScreen::refuse_access(EndMode mode, const QString& reason) {
    if (std::exchange(ended_, true)) return;
    if (mode == EndMode::access_refused) {
        qCInfo(log_watch, "access to %s refused (%s): every tile ends", qUtf8Printable(organisation_id_),
               qUtf8Printable(reason));
    } else {
        qCInfo(log_watch, "signed in on another device (%s): every tile ends", qUtf8Printable(reason));
        gate_->show_signed_in_elsewhere(context_.session.email());
    }
    loader_.stop();
    main_area_->set_tiles({});
    main_area_->show_notice(nullptr, false);
    tiles_.clear();
    waiting_channels_.clear();
    pages_->setCurrentWidget(gate_);
    if (mode == EndMode::access_refused) setProperty(screen_property::access_refused, organisation_id_);
}

void WatchScreen::sign_in_again() {
    if (auto* shell = qobject_cast<Shell*>(window())) QTimer::singleShot(0, shell, &Shell::sign_out);
}

}  // namespace halvorune::desktop::watch
