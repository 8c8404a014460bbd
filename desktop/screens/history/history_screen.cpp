#include "desktop/screens/history/history_screen.h"

#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>

#include <utility>

#include "base/find.h"
#include "desktop/api/paging.h"
#include "desktop/connection/session/local_session.h"
#include "desktop/core/launch_config.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/screens/history/detail_page.h"
#include "desktop/screens/history/filter_bar.h"

namespace halvorune::desktop::history {

using kit::named;

namespace {

// The next page is asked for when the view comes this close to the end of the list.
constexpr int read_ahead_px = 240;

}  // namespace

HistoryScreen::HistoryScreen(AppContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      access_{context.api, context.config.organisation_id, std::move(options.on_forbidden)},
      clock_(std::move(options.clock)),
      pages_(new QStackedWidget),
      list_page_(named("history_list", new kit::Page("Broadcast history", {}))),
      filters_(list_page_->add(new FilterBar(now()))),
      error_(list_page_->add(named("error", new kit::InlineMessage))),
      table_(list_page_->add(new HistoryTable)),
      more_button_(list_page_->add(named("more", new kit::Button("Show more")), 0, Qt::AlignHCenter)),
      list_(access_, context.push, [this] { return filters_->filter(now()); }) {
    setObjectName("history_screen");
    kit::vbox(0, this)->addWidget(pages_);
    pages_->addWidget(list_page_);
    connect_list();
    load_channels();
    list_.reload();
}

void HistoryScreen::open_broadcast(const QString& id) {
    if (id.isEmpty()) return;
    if (const Broadcast* listed = find_by_id(list_.rows(), id)) {
        held_broadcast_ = *listed;
    } else if (held_broadcast_.id != id) {
        held_broadcast_ = {.id = id};
    }
    detail_error_text_.clear();
    render_detail();
    api::call_api(access_.client, this, "get_broadcast", access_.params({{"broadcast_id", id}}),
                  [this, id](const api::ApiResult& result) {
                      if (held_broadcast_.id == id) on_broadcast(result);
                  });
}

void HistoryScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!list_.is_loaded() || event->spontaneous()) return;
    load_channels();
    list_.refresh_head();
    if (detail_showing()) open_broadcast(held_broadcast_.id);
}

void HistoryScreen::connect_list() {
    connect(&list_, &BroadcastList::changed, this, &HistoryScreen::render_list);
    connect(filters_, &FilterBar::changed, &list_, &BroadcastList::reload);
    connect(table_, &HistoryTable::opened, this, &HistoryScreen::open_broadcast);
    connect(more_button_, &kit::Button::clicked, &list_, [this] {
        // The button is about to be disabled, which would pass the focus on to the top of the list.
        if (!list_.rows().empty()) table_->focus_row(list_.rows().back().id);
        list_.load_more();
    });
    const QScrollBar* bar = list_page_->scroll_bar();
    connect(bar, &QScrollBar::valueChanged, &list_, [this, bar](int value) {
        if (bar->maximum() > 0 && value >= bar->maximum() - read_ahead_px) list_.load_more();
    });
}

void HistoryScreen::load_channels() {
    api::list_all(access_.client, this, "list_channels", access_.params(),
                  [this](const api::ListResult& list) {
                      if (list.error) return access_.check_forbidden(*list.error);
                      set_channels(list.items);
                  });
}

void HistoryScreen::set_channels(const QJsonArray& channels) {
    channel_names_.clear();
    for (const QJsonValue channel : channels) {
        if (const QString id = channel["id"].toString(); !id.isEmpty())
            channel_names_[id] = channel["name"].toString();
    }
    filters_->set_channels(channels);
    render_list();
    if (detail_showing()) render_detail();
}

void HistoryScreen::retry() {
    if (list_.rows().empty()) {
        list_.reload();
    } else {
        // The message and its button are about to go, which would pass the focus on to whatever comes next
        // and scroll the list there: to the end, as the more button's row is, and so read a page more.
        table_->focus_row(list_.rows().back().id);
        list_.load_more();
    }
    load_channels();
}

void HistoryScreen::render_list() {
    error_->show_error(list_.error(), [this] { retry(); });
    table_->set_broadcasts(list_.rows(), channel_names_, now());
    table_->set_empty_text(empty_text());
    more_button_->setVisible(list_.has_more());
    more_button_->set_busy(list_.is_loading(), "Loading…");
}

QString HistoryScreen::empty_text() const {
    if (!list_.is_loaded() || list_.is_loading() || !list_.error().isEmpty()) return {};
    const std::optional<QString> channel = filters_->chosen_channel_name();
    return channel ? QString("No Broadcasts on %1 in this period.").arg(*channel)
                   : "No Broadcasts in this period.";
}

void HistoryScreen::on_broadcast(const api::ApiResult& result) {
    if (result.error) {
        detail_error_text_ = kit::error_text(*result.error);
        access_.check_forbidden(*result.error);
    } else if (const std::optional<Broadcast> broadcast = read_broadcast(result.value)) {
        held_broadcast_ = *broadcast;
        detail_error_text_.clear();
        list_.update(*broadcast);
    }
    if (detail_showing()) render_detail();
}

bool HistoryScreen::detail_showing() const {
    return detail_page_ && pages_->currentWidget() == detail_page_;
}

void HistoryScreen::render_detail() {
    auto* page = new DetailPage(held_broadcast_, channel_names_.value(held_broadcast_.channel_id),
                                detail_error_text_, now());
    connect(page, &DetailPage::back_requested, this, &HistoryScreen::show_list);
    const bool had_focus = isAncestorOf(window()->focusWidget());
    pages_->setCurrentIndex(pages_->addWidget(page));
    if (had_focus) page->setFocus();
    if (QWidget* old = std::exchange(detail_page_, page)) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
}

void HistoryScreen::show_list() {
    pages_->setCurrentWidget(list_page_);
    table_->focus_row(held_broadcast_.id);
}

QWidget* make_history_screen(AppContext& context, QWidget* parent) {
    const auto on_forbidden = [&session = context.session] { api::refresh_local_session(&session); };
    return new HistoryScreen(context, {.on_forbidden = on_forbidden}, parent);
}

}  // namespace halvorune::desktop::history
