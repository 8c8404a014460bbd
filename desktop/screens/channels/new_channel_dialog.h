// Asks for a name and creates the Channel. UI thread only.
#pragma once

#include "desktop/api/organisation_access.h"
#include "desktop/kit/messages/dialog.h"

namespace halvorune::desktop::channels {

class NewChannelDialog : public kit::Dialog {
    Q_OBJECT

public:
    NewChannelDialog(const api::OrganisationAccess& access, const QString& default_name, QWidget* parent);

signals:
    // The service's answer. Closing the dialog is its owner's business.
    void created(const QJsonValue& channel);
};

}  // namespace halvorune::desktop::channels
