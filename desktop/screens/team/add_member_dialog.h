// Asks for an address and a role, and adds that person to the team. UI thread only.
#pragma once

#include "desktop/api/organisation_access.h"
#include "desktop/kit/messages/dialog.h"

namespace halvorune::desktop::team {

class AddMemberDialog : public kit::Dialog {
    Q_OBJECT

public:
    AddMemberDialog(const api::OrganisationAccess& access, QWidget* parent);

signals:
    // The service's answer. Closing the dialog is its owner's business.
    void added(const QJsonValue& membership);
};

}  // namespace halvorune::desktop::team
