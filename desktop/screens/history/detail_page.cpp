#include "desktop/screens/history/detail_page.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>

#include "desktop/api/formats.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/status/metric.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::history {

using kit::Label;
using kit::named;
namespace colour = kit::colour;

namespace {

constexpr std::chrono::milliseconds copied_time{1500};

QString subtitle_text(const Broadcast& broadcast, const QString& channel_name) {
    QStringList parts{channel_name};
    if (!broadcast.streamer.isEmpty()) parts.append(QString("streamed by %1").arg(broadcast.streamer));
    parts.append(time_range_text(broadcast.started_at, broadcast.ended_at));
    parts.removeAll(QString());
    return parts.join(" · ");
}

QString duration_text(const Broadcast& broadcast, const QDateTime& now) {
    if (const std::optional<qint64> seconds = duration_seconds(broadcast))
        return kit::format_duration(*seconds);
    const QDateTime start = api::parse_time(broadcast.started_at);
    return start.isValid() && broadcast.ended_at.isEmpty() ? kit::format_duration(start.secsTo(now))
                                                           : QString();
}

QWidget* make_head(const Broadcast& broadcast, const QString& channel_name) {
    auto* head = new kit::Row(16);
    auto* titles = head->add(new kit::Stack(6), 1, Qt::AlignBottom);
    titles->add(named("detail_title", new Label(broadcast.title, {.type = {30, 600}, .wrap = true})));
    titles->add(
        named("detail_subtitle", new Label(subtitle_text(broadcast, channel_name),
                                           {.type = {15}, .colour = colour::secondary, .wrap = true})));
    if (!broadcast.state.isEmpty()) {
        auto* state = broadcast.state == "live" ? new kit::Badge("LIVE", kit::Tone::live)
                                                : new kit::Badge("ENDED", kit::Tone::offline);
        head->add(named("detail_state", state), 0, Qt::AlignBottom);
    }
    return head;
}

QWidget* make_stats(const Broadcast& broadcast, const QDateTime& now) {
    auto* grid = new kit::Grid(4, 16);
    const auto add_stat = [grid](const char* name, const char* caption, const QString& value,
                                 const char* tip) {
        if (value.isEmpty()) return;
        auto* card = grid->add(named(name, new kit::StatCard(caption)));
        card->set_value(value);
        card->setToolTip(tip);
    };
    add_stat("stat_duration", "Duration", duration_text(broadcast, now), "From Go live to Stop");
    add_stat("stat_viewers", "Viewers", count_text(broadcast.viewers),
             "Viewers who watched it, each counted once");
    add_stat("stat_viewer_sessions", "Viewer watch sessions", count_text(broadcast.viewer_sessions),
             "One for each Viewer on each device they watched it on");
    add_stat("stat_team_sessions", "Team watch sessions", count_text(broadcast.team_sessions),
             "Members and Admins who watched it");
    return grid;
}

QWidget* make_copy_button(const QString& label, const QString& value) {
    auto* button = new kit::Button("Copy", {.size = kit::ButtonSize::small});
    button->setToolTip(QString("Copy the %1 ID").arg(label.toLower()));
    QObject::connect(button, &kit::Button::clicked, button, [button, value] {
        QGuiApplication::clipboard()->setText(value);
        button->setText("Copied");
        QTimer::singleShot(copied_time, button, [button] { button->setText("Copy"); });
    });
    return button;
}

QWidget* make_ids(const Broadcast& broadcast) {
    auto* panel = named("ids", new kit::Panel);
    panel->set_padding(24, 22);
    panel->set_gap(16);
    panel->add(new Label("IDs", {.type = {16, 600}}));
    auto* grid = new QGridLayout(panel->add(new QWidget));
    grid->setContentsMargins({});
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);

    int row = 0;
    const auto add_id = [&](const QString& key, const QString& label, const QString& value) {
        if (value.isEmpty()) return;
        auto* text = named("id_" + key, new Label(value, {.type = {.letter_spacing = 0.05, .mono = true}}));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new Label(label, {.type = {13}, .colour = colour::caption}), row, 0);
        grid->addWidget(text, row, 1);
        grid->addWidget(named("copy_" + key, make_copy_button(label, value)), row, 2);
        ++row;
    };
    add_id("broadcast", "Broadcast", broadcast.id);
    add_id("channel", "Channel", broadcast.channel_id);
    add_id("uplink_session", "Uplink session", broadcast.uplink_session_id);
    return panel;
}

}  // namespace

DetailPage::DetailPage(const Broadcast& broadcast, const QString& channel_name, const QString& error,
                       const QDateTime& now)
    : Page(kit::PageLayout::regular) {
    setObjectName("detail_page");
    column()->set_gap(24);
    auto* back = named(
        "back", new kit::Button("Broadcast history", {.icon = kit::Icon::chevron_left, .inline_link = true}));
    connect(back, &kit::Button::clicked, this, &DetailPage::back_requested);

    add(back, 0, Qt::AlignLeft);
    add(make_head(broadcast, channel_name));
    if (!error.isEmpty()) add(named("detail_error", new kit::InlineMessage))->show_error(error);
    add(make_stats(broadcast, now));
    add(make_ids(broadcast));
}

}  // namespace halvorune::desktop::history
