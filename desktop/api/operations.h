// The operations whose answers are the shared records. UI thread only.
#pragma once

#include <functional>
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

struct ViewerList {
    std::vector<Viewer> viewers;  // The first `most_items` at most, in the service's order.
    bool is_cut = false;          // The service has more.
};
// A list that goes on past what `list_all` reads is delivered as far as it was read. When `context` is
// destroyed the reading stops and `done` isn't called.
void list_viewers(ApiClient& client, QObject* context, const QString& organisation_id,
                  std::function<void(const Result<ViewerList>&)> done);
QFuture<Result<Viewer>> get_viewer(ApiClient& client, const QString& organisation_id,
                                   const QString& viewer_id);
QFuture<Result<Viewer>> deactivate_viewer(ApiClient& client, const QString& organisation_id,
                                          const QString& viewer_id);

}  // namespace halvorune::desktop::api
