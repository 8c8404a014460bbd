// The widgets of the page that a signed-in member sees. The Workspace decides what they show. UI thread only.
#pragma once

#include "desktop/shell/account/sign_in_cap.h"
#include "desktop/shell/navigation/sidebar.h"
#include "desktop/shell/top_bar/top_bar.h"
#include "desktop/shell/workspace/deactivated_page.h"
#include "desktop/shell/workspace/screen_stack.h"

namespace halvorune::desktop::shell {

class MainPage : public QWidget {
public:
    MainPage(AppContext& context, Account& account, ScreenTable table, QWidget* parent = nullptr);

    // `chosen` need not be one of the account's any more. There is no role while the member is deactivated.
    void show_organisation(const Organisation& chosen, std::optional<api::Role> role);
    // The highlight, the title and the prompt that go with a screen, or with none.
    void mark_screen(const QString& key);
    void show_deactivated() { screens->setCurrentWidget(deactivated_page_); }

    Sidebar* const sidebar;
    TopBar* const top_bar;
    RenewPrompt* const renew_prompt;
    ScreenStack* const screens;

private:
    Account& account_;
    ScreenTable table_;
    DeactivatedPage* deactivated_page_;
};

}  // namespace halvorune::desktop::shell
