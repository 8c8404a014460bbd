// The Channels screen, on which an Admin sees, creates and renames the organisation's Channels. UI thread
// only.
#pragma once

#include <QWidget>

#include "desktop/screens/channels/channel_list.h"
#include "desktop/shell/screen.h"

namespace halvorune::desktop::channels {

class NewChannelDialog;

struct Options {
    std::function<void()> on_forbidden;
};

class ChannelsScreen : public QWidget {
    Q_OBJECT

public:
    ChannelsScreen(AppContext& context, Options options, QWidget* parent = nullptr);

    void reload() { channels_.reload(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void new_channel();

    const api::OrganisationAccess access_;
    ChannelList channels_;
    NewChannelDialog* dialog_ = nullptr;
};

QWidget* make_channels_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::channels
