// The History screen: the list of ended Broadcasts, and behind it the page of one of them. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/screens/history/broadcast_list.h"
#include "desktop/screens/history/history_table.h"
#include "desktop/shell/screen.h"

class QStackedWidget;

namespace halvorune::desktop::kit {
class Button;
class InlineMessage;
class Page;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::history {

class FilterBar;

struct Options {
    std::function<void()> on_forbidden;
    std::function<QDateTime()> clock;  // The system's, when empty.
};

class HistoryScreen : public QWidget {
    Q_OBJECT

public:
    HistoryScreen(AppContext& context, Options options, QWidget* parent = nullptr);

    // Shows what the list knows of it at once, and then the service's answer.
    void open_broadcast(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    void connect_list();
    void load_channels();
    void set_channels(const QJsonArray& channels);
    void retry();
    void render_list();
    QString empty_text() const;

    void on_broadcast(const api::ApiResult& result);
    bool detail_showing() const;
    void render_detail();
    void show_list();

    const api::OrganisationAccess access_;
    std::function<QDateTime()> clock_;
    QStackedWidget* pages_;
    kit::Page* list_page_;
    FilterBar* filters_;
    kit::InlineMessage* error_;
    HistoryTable* table_;
    kit::Button* more_button_;
    QWidget* detail_page_ = nullptr;

    BroadcastList list_;
    ChannelNames channel_names_;
    Broadcast held_broadcast_;  // The one that was opened last.
    QString detail_error_text_;
};

QWidget* make_history_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::history
