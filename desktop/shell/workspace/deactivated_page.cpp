#include "desktop/shell/workspace/deactivated_page.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::shell {

using namespace kit;

namespace {

constexpr EmptyStyle notice_style{.icon = Icon::blocked,
                                  .icon_px = 28,
                                  .icon_colour = colour::secondary,
                                  .disc_px = 64,
                                  .title_type = {30, 600},
                                  .title_colour = colour::text,
                                  .detail_type = {16},
                                  .detail_colour = colour::secondary,
                                  .spacing = 18,
                                  .action_variant = ButtonVariant::secondary,
                                  .action_size = ButtonSize::large};

}  // namespace

DeactivatedPage::DeactivatedPage(QWidget* parent)
    : QWidget(parent),
      notice_(new EmptyState({}, {}, notice_style)),
      connection_(notice_->add(new StatusChip("Connected", colour::cyan), Qt::AlignHCenter)),
      switch_button_(notice_->set_action("Switch Organisation")) {
    setObjectName("deactivated");
    notice_->setFixedWidth(624);
    notice_->setAccessibleName("Deactivated");

    auto* panel = new Panel(PanelKind::plain);
    panel->set_colours(colour::ink, colour::none);
    panel->add(notice_, 1, Qt::AlignHCenter);
    vbox(0, this)->addWidget(panel);

    connect(switch_button_, &Button::clicked, this, &DeactivatedPage::switch_requested);
}

void DeactivatedPage::set_organisation(const QString& name, bool can_switch) {
    notice_->set_text(QString("Deactivated in %1").arg(name), QString("Contact %1.").arg(name));
    set_plain_tool_tip(connection_, QString("You come back automatically when %1 reactivates you").arg(name));
    switch_button_->setVisible(can_switch);
}

void DeactivatedPage::set_push_connected(bool connected) {
    connection_->set_status(connected ? "Connected" : "Reconnecting",
                            connected ? colour::cyan : colour::muted);
}

}  // namespace halvorune::desktop::shell
