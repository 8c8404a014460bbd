#include "desktop/shell/workspace/main_page.h"

#include "desktop/api/labels.h"
#include "desktop/api/push_client.h"
#include "desktop/kit/layout/building.h"
#include "desktop/shell/workspace/organisation_rules.h"

namespace halvorune::desktop::shell {

MainPage::MainPage(AppContext& context, Account& account, ScreenTable table, QWidget* parent)
    : QWidget(parent),
      sidebar(new Sidebar(this)),
      top_bar(new TopBar(this)),
      renew_prompt(new RenewPrompt(account, this)),
      screens(new ScreenStack(context, table, this)),
      account_(account),
      table_(table),
      deactivated_page_(new DeactivatedPage) {
    screens->insertWidget(0, deactivated_page_);

    auto* column = kit::vbox(0);
    column->addWidget(top_bar);
    column->addWidget(renew_prompt);
    column->addWidget(screens, 1);
    auto* row = kit::hbox(0, this);
    row->addWidget(sidebar);
    row->addLayout(column, 1);

    connect(screens, &ScreenStack::badge_changed, sidebar, &Sidebar::set_badge);
    connect(deactivated_page_, &DeactivatedPage::switch_requested, top_bar, &TopBar::open_organisations);
    connect(&context.push, &api::PushClient::connected, deactivated_page_,
            &DeactivatedPage::set_push_connected);
    deactivated_page_->set_push_connected(context.push.is_connected());
}

void MainPage::show_organisation(const Organisation& chosen, std::optional<api::Role> role) {
    const QList<Organisation> organisations = account_.organisations();
    const bool platform_admin = account_.is_platform_admin();
    const bool listed = find_organisation(organisations, chosen.id).has_value();

    std::vector<OrganisationChoice> choices;
    for (const Organisation& each : organisations)
        choices.push_back({each.id, each.name, platform_admin ? each.subtitle : api::role_label(each.role),
                           each.deactivated});
    if (!listed) choices.push_back({.id = chosen.id, .name = chosen.name});

    sidebar->setVisible(has_navigation(role));
    sidebar->set_groups(sidebar_groups(role, table_));
    top_bar->show_wordmark(!has_navigation(role));
    top_bar->set_organisations(choices, chosen.id, platform_admin);
    const QString role_text = listed ? api::role_label(chosen.role) : QString();
    top_bar->set_person(account_.email(), platform_admin ? "Platform admin" : role_text);
    deactivated_page_->set_organisation(chosen.name, top_bar->has_several_organisations());
}

void MainPage::mark_screen(const QString& key) {
    sidebar->select(key);
    top_bar->set_title(screen_title(key));
    renew_prompt->set_live_work(is_live_work_screen(key));
}

}  // namespace halvorune::desktop::shell
