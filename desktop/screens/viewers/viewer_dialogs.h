// The dialogs of the Viewers screen. Each deletes itself when it closes. UI thread only.
#pragma once

#include "desktop/api/organisation_access.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/screens/viewers/viewer.h"

namespace halvorune::desktop::viewers {

// Asks whether to deactivate an active Viewer, or to reactivate a deactivated one. It emits `submitted` and
// stays open for the outcome.
kit::Dialog* make_action_dialog(const Viewer& viewer, const QString& organisation_name, QWidget* parent);

// Asks for an address, adds that Viewer and closes.
kit::Dialog* make_add_dialog(const api::OrganisationAccess& access,
                             std::function<void(const Viewer&)> on_added, QWidget* parent);

}  // namespace halvorune::desktop::viewers
