#include "desktop/api/operations.h"

#include "desktop/api/paging.h"
#include "desktop/api/typed_result.h"

namespace halvorune::desktop::api {
namespace {

QFuture<Result<Viewer>> call_on_viewer(ApiClient& client, const QString& operation,
                                       const QString& organisation_id, const QString& viewer_id) {
    const QJsonObject params{{"organisation_id", organisation_id}, {"viewer_id", viewer_id}};
    return read_as(client.call(operation, params, {}), read_viewer, "Viewer");
}

}  // namespace

QFuture<Result<Me>> get_me(ApiClient& client) {
    return read_as(client.call("get_me", {}, {}), read_me, "member record");
}

QFuture<Result<bool>> sign_out(ApiClient& client) {
    return succeeded(client.call("sign_out", {}, {}));
}

QFuture<Result<bool>> sign_out_other_sessions(ApiClient& client) {
    return succeeded(client.call("sign_out_other_sessions", {}, {}));
}

QFuture<Result<Device>> register_device(ApiClient& client, QJsonObject info, const QString& offered_id) {
    if (!offered_id.isEmpty()) info["id"] = offered_id;
    return read_as(client.call("register_device", {}, info), read_device, "device");
}

QFuture<Result<std::vector<ListedOrganisation>>> list_organisations(ApiClient& client) {
    return read_as(read_whole_list(client, "list_organisations", {}), list_of(read_listed_organisation),
                   "list of organisations");
}

QFuture<Result<Channel>> get_channel(ApiClient& client, const QString& organisation_id,
                                     const QString& channel_id) {
    const QJsonObject params{{"organisation_id", organisation_id}, {"channel_id", channel_id}};
    return read_as(client.call("get_channel", params, {}), read_channel, "Channel");
}

void list_viewers(ApiClient& client, QObject* context, const QString& organisation_id,
                  std::function<void(const Result<ViewerList>&)> done) {
    list_all(client, context, "list_viewers", {{"organisation_id", organisation_id}},
             [done = std::move(done)](const ListResult& list) {
                 if (list.error) return done(*list.error);
                 const Result<std::vector<Viewer>> viewers = read_as(
                     ApiResult{.status = 200, .value = list.items}, list_of(read_viewer), "list of Viewers");
                 if (!viewers) return done(viewers.error());
                 done(ViewerList{.viewers = *viewers, .is_cut = list.is_cut});
             });
}

QFuture<Result<Viewer>> get_viewer(ApiClient& client, const QString& organisation_id,
                                   const QString& viewer_id) {
    return call_on_viewer(client, "get_viewer", organisation_id, viewer_id);
}

QFuture<Result<Viewer>> deactivate_viewer(ApiClient& client, const QString& organisation_id,
                                          const QString& viewer_id) {
    return call_on_viewer(client, "deactivate_viewer", organisation_id, viewer_id);
}

}  // namespace halvorune::desktop::api
