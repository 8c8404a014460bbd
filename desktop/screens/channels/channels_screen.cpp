#include "desktop/screens/channels/channels_screen.h"

#include <QShowEvent>

#include <utility>

#include "desktop/connection/session/local_session.h"
#include "desktop/core/launch_config.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/page.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/channels/channel_table.h"
#include "desktop/screens/channels/new_channel_dialog.h"

namespace halvorune::desktop::channels {

using kit::named;

ChannelsScreen::ChannelsScreen(AppContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      access_{context.api, context.config.organisation_id, std::move(options.on_forbidden)},
      channels_(access_, context.push) {
    setObjectName("channels_screen");
    auto* page = new kit::Page("Channels", {});
    kit::vbox(0, this)->addWidget(page);
    auto* new_button = named(
        "new_channel_button",
        new kit::Button("New Channel", {.variant = kit::ButtonVariant::primary, .icon = kit::Icon::plus}));
    page->header()->add_action(new_button);
    auto* message = page->add(named("error", new kit::InlineMessage));
    page->add(new ChannelTable(access_, channels_));

    connect(new_button, &kit::Button::clicked, this, &ChannelsScreen::new_channel);
    connect(&channels_, &ChannelList::load_finished, this,
            [this, message](const QString& error) { message->show_error(error, [this] { reload(); }); });
    connect(&channels_, &ChannelList::changed, page, [this, page] {
        page->header()->set_subtitle(
            channels_.is_cut() ? kit::cut_list_text(std::ssize(channels_.rows()), "Channels") : QString());
    });
    reload();
}

void ChannelsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (channels_.is_loaded() && !event->spontaneous()) reload();
}

void ChannelsScreen::new_channel() {
    if (dialog_) return;
    dialog_ = new NewChannelDialog(access_, next_channel_name(channels_.rows()), this);
    connect(dialog_, &NewChannelDialog::created, &channels_, &ChannelList::add_created);
    connect(dialog_, &NewChannelDialog::created, dialog_, &QDialog::accept);
    connect(dialog_, &QDialog::finished, this, [this, dialog = dialog_] {
        dialog->deleteLater();
        if (dialog_ == dialog) dialog_ = nullptr;
    });
    dialog_->open();
}

QWidget* make_channels_screen(AppContext& context, QWidget* parent) {
    const auto on_forbidden = [&session = context.session] { api::refresh_local_session(&session); };
    return new ChannelsScreen(context, {.on_forbidden = on_forbidden}, parent);
}

}  // namespace halvorune::desktop::channels
