// The strip above the screens: the screen's title, the organisation with its picker, and the member with the
// account menu. It only shows and asks. UI thread only.
#pragma once

#include <QPointer>

#include "desktop/shell/top_bar/name_plate.h"
#include "desktop/shell/top_bar/organisation_picker.h"

namespace halvorune::desktop::shell {

class TopBar : public QWidget {
    Q_OBJECT

public:
    explicit TopBar(QWidget* parent = nullptr);

    void set_title(const QString& text) { title_->set_text(text); }
    // In place of the title, for when there is no sidebar to carry it.
    void show_wordmark(bool on);
    void set_organisations(const std::vector<OrganisationChoice>& organisations, const QString& current_id,
                           bool platform_admin);
    void set_person(const QString& email, const QString& role_text);
    // The account menu reads these two when it opens.
    void set_version(const QString& version) { version_ = version; }
    void set_settings_available(bool available) { settings_available_ = available; }

    bool has_several_organisations() const { return organisations_.size() > 1; }
    void open_organisations();
    void close_menus();

signals:
    void organisation_picked(const QString& id);
    void change_password_requested();
    void settings_requested();
    void sign_out_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill_buttons();
    void open_account_menu();
    QWidget* make_person_header() const;
    void open_menu(kit::Menu* menu, kit::MenuButton* button);

    QWidget* wordmark_;
    kit::Label* title_;
    QWidget* separator_;
    kit::MenuButton* organisation_button_;
    kit::Avatar* organisation_avatar_;
    kit::Label* organisation_label_;
    kit::MenuButton* person_button_;
    kit::Avatar* person_avatar_;
    NamePlate* person_;
    QPointer<kit::Menu> menu_;

    std::vector<OrganisationChoice> organisations_;
    QString current_id_;
    bool platform_admin_ = false;
    QString version_;
    bool settings_available_ = false;
};

}  // namespace halvorune::desktop::shell
