// The menu of the member's organisations. A platform admin's has them all, and a search field. UI thread
// only.
#pragma once

#include <vector>

#include "desktop/kit/controls/menu.h"

namespace halvorune::desktop::shell {

struct OrganisationChoice {
    QString id;
    QString name;
    QString detail;  // The grey line under the name.
    bool deactivated = false;
};

class OrganisationPicker : public kit::Menu {
    Q_OBJECT

public:
    OrganisationPicker(const std::vector<OrganisationChoice>& choices, const QString& current_id,
                       bool platform_admin, QWidget* parent);

signals:
    // After the menu has closed, and never for the current organisation.
    void picked(const QString& id);

private:
    QWidget* make_search();
    QWidget* make_row(const OrganisationChoice& choice, bool current);
    void filter(const QString& text);

    std::vector<QWidget*> rows_;
    QWidget* no_match_ = nullptr;
};

}  // namespace halvorune::desktop::shell
