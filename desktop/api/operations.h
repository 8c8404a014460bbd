// The operations whose answers are the shared records. UI thread only.
#pragma once

#include <vector>

#include "desktop/api/api_client.h"
#include "desktop/api/records.h"

namespace halvorune::desktop::api {

QFuture<Result<Me>> get_me(ApiClient& client);
QFuture<Result<bool>> sign_out(ApiClient& client);
QFuture<Result<bool>> sign_out_other_sessions(ApiClient& client);

// `info` is `device_info`. The service answers 409 when the offered id is another member's.
QFuture<Result<Device>> register_device(ApiClient& client, QJsonObject info, const QString& offered_id);

QFuture<Result<std::vector<ListedOrganisation>>> list_organisations(ApiClient& client);

QFuture<Result<Channel>> get_channel(ApiClient& client, const QString& organisation_id,
                                     const QString& channel_id);

QFuture<Result<std::vector<Viewer>>> list_viewers(ApiClient& client, const QString& organisation_id);
QFuture<Result<Viewer>> get_viewer(ApiClient& client, const QString& organisation_id,
                                   const QString& viewer_id);
QFuture<Result<Viewer>> deactivate_viewer(ApiClient& client, const QString& organisation_id,
                                          const QString& viewer_id);

}  // namespace halvorune::desktop::api
