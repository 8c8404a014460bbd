// The column in which the member picks what to watch; it collapses to a rail. It keeps no model of its own.
// UI thread only.
#pragma once

#include <QWidget>

#include "desktop/screens/watch/selection.h"

namespace halvorune::desktop::kit {
class Label;
class Stack;
class Switch;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::watch {

class ChannelPanel : public QWidget {
    Q_OBJECT

public:
    explicit ChannelPanel(QWidget* parent = nullptr);

    void refresh(const Selection& selection, const QSet<QString>& waiting_channels);

    // None of these emits a signal.
    void set_open(bool open);
    void set_options(bool auto_add, bool auto_remove, bool show_latency);
    void set_latency_allowed(bool allowed);
    // Says under the list that the service has more Channels than it shows; empty: it has not.
    void set_cut(const QString& text);

    bool is_open() const { return !open_side_->isHidden(); }

signals:
    void toggled(const QString& channel_id);
    void auto_add_changed(bool on);
    void auto_remove_changed(bool on);
    void show_latency_changed(bool on);
    void open_changed(bool open);

private:
    struct Section {
        kit::Stack* whole = nullptr;
        kit::Stack* rows = nullptr;
    };

    static Section make_section(const QString& title, int top_margin);
    static void fill(Section section, const Channels& channels, QWidget* (*make_row)(const Channel&));
    QWidget* make_open_side();
    QWidget* make_header();
    QWidget* make_sections();
    QWidget* make_options();
    QWidget* make_rail();
    QWidget* make_open_button(bool opens);

    QWidget* open_side_ = nullptr;
    QWidget* rail_ = nullptr;
    kit::Label* count_ = nullptr;
    kit::Label* nothing_live_ = nullptr;
    kit::Label* limit_ = nullptr;
    kit::Label* cut_ = nullptr;
    Section live_, up_next_, offline_;
    kit::Switch* auto_add_ = nullptr;
    kit::Switch* auto_remove_ = nullptr;
    kit::Switch* show_latency_ = nullptr;
};

}  // namespace halvorune::desktop::watch
