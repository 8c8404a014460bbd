// A tile's title, which turns into its own editor. UI thread only.
#pragma once

#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/control/channels/channel_info.h"

namespace halvorune::desktop::control {

class TitleLine : public kit::Stack {
    Q_OBJECT

public:
    explicit TitleLine(QWidget* parent = nullptr);

    // Closes the editor when what it was opened for can no longer be done.
    void show_channel(const ChannelInfo& channel, bool busy);

    // With `go_live`, confirming the title of a ready Channel also goes live. The editor stays open after
    // it is confirmed, so that a failure loses nothing.
    void open_editor(bool go_live);
    void close_editor();
    bool is_editing() const { return edit_row_ && !edit_row_->isHidden(); }

signals:
    void submitted(const QString& title, bool go_live);

private:
    void fill_title_row();
    // Made when first opened: most titles are never edited.
    void make_edit_row();
    bool can_submit() const { return is_editing() && !busy_ && !field_->text().isEmpty(); }
    void submit_title();

    ChannelInfo channel_;
    bool busy_ = false;
    bool go_live_mode_ = false;
    kit::Row* title_row_;
    kit::Label* title_;
    kit::Button* edit_;
    kit::Row* edit_row_ = nullptr;
    kit::TextField* field_ = nullptr;
    kit::Button* save_ = nullptr;
};

}  // namespace halvorune::desktop::control
