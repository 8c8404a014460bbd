// The side panel "Live Viewers". It is passive: ViewersPanel decides what it shows. UI thread only.
#pragma once

#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/flow.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/screens/control/viewers/viewer_table.h"

class QScrollArea;

namespace halvorune::desktop::control {

class ViewersAside : public kit::Panel {
    Q_OBJECT

public:
    explicit ViewersAside(QWidget* parent = nullptr);

    // The title, the filter pills and the table's headings. Without a snapshot nothing is counted.
    void update_summary(const ListView& view, const PresenceSnapshot* snapshot);
    void set_count_text(const QString& text) { footer_->set_text(text); }
    void set_live_indicator(bool live) { live_indicator_->setVisible(live); }

    kit::TextField* search_field() const { return search_field_; }
    kit::InlineMessage* message() const { return message_; }
    ViewerTable* table() const { return table_; }

    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Empty for all Channels.
    void selected(const QString& channel_id);

private:
    struct Filter {
        QString channel_id;
        QString text;
        bool checked = false;

        bool operator==(const Filter&) const = default;
    };

    QWidget* make_head();
    QWidget* make_footer();
    // Rebuilt when the selection, or a live Channel's name or count, has changed.
    void set_filters(const QString& key, std::vector<Filter> filters);
    kit::Pill* make_pill(const Filter& filter);
    // The pills take up to three lines; more scroll, so that the table below keeps its place.
    void fit_pills();

    kit::Label* title_;
    kit::Label* subtitle_;
    QWidget* live_indicator_;
    kit::TextField* search_field_;
    kit::Flow* filter_row_;
    QScrollArea* pills_;
    kit::InlineMessage* message_;
    ViewerTable* table_;
    kit::Label* footer_;
    QString filter_key_;
    std::vector<Filter> filters_;
};

}  // namespace halvorune::desktop::control
