// The Viewers screen: find a Viewer by address or by the Watermark code in a picture, and deactivate them.
// An Admin also adds and reactivates Viewers. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/screens/viewers/viewer_directory.h"
#include "desktop/shell/screen.h"

namespace halvorune::desktop::kit {
class Button;
class Dialog;
class InlineMessage;
class Label;
class TextField;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::viewers {

class MatchCard;
class ViewerTable;

class ViewersScreen : public QWidget {
    Q_OBJECT

public:
    // The list is loaded each time the screen is shown.
    explicit ViewersScreen(AppContext& context, QWidget* parent = nullptr);

    void reload() { directory_.reload(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lay_out();
    void connect_parts();
    bool is_admin() const;
    void apply_role();
    void render_list();
    QString empty_text() const;
    QString count_text(std::size_t shown) const;

    void confirm_action(const Viewer& viewer);
    void run(const Viewer& viewer, kit::Dialog* dialog);
    void finish(const Viewer& viewer, kit::Dialog* dialog, const Answer<Viewer>& answer);
    void ask_add();

    api::Session& session_;
    const ViewersApi api_;
    ViewerDirectory directory_{api_};
    QString organisation_name_;

    kit::TextField* search_;
    kit::Button* add_button_;
    kit::InlineMessage* notice_;
    MatchCard* match_card_;
    kit::Label* cut_;
    ViewerTable* table_;
    kit::Label* count_;
    QPointer<kit::Dialog> dialog_;  // One at a time, of either kind.
};

QWidget* make_viewers_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::viewers
