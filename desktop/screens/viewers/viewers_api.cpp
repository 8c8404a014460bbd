#include "desktop/screens/viewers/viewers_api.h"

#include "desktop/api/paging.h"
#include "desktop/api/typed_result.h"

namespace halvorune::desktop::viewers {

Answer<Viewer> to_viewer_answer(const api::ApiResult& result) {
    return api::read_as(result, read_viewer, "Viewer");
}

void ViewersApi::list(QObject* context, const QString& email, Done<ViewerList> done) const {
    QJsonObject params = access_.params();
    if (!email.isEmpty()) params["email"] = email;
    api::list_all(access_.client, context, "list_viewers", params,
                  [done = std::move(done)](const api::ListResult& list) {
                      constexpr int ok = 200;
                      const Answer<Viewers> read = api::read_as({ok, list.items, list.error},
                                                                api::list_of(read_viewer), "page of Viewers");
                      if (!read) return done(read.error());
                      done(ViewerList{.viewers = *read, .is_cut = list.is_cut});
                  });
}

void ViewersApi::find_by_watermark(QObject* context, const QString& code, Done<Viewer> done) const {
    one(context, "find_viewer_by_watermark", {{"watermark_code", code}}, std::move(done));
}

void ViewersApi::get(QObject* context, const QString& id, Done<Viewer> done) const {
    one(context, "get_viewer", {{"viewer_id", id}}, std::move(done));
}

void ViewersApi::deactivate(QObject* context, const QString& id, Done<Viewer> done) const {
    one(context, "deactivate_viewer", {{"viewer_id", id}}, std::move(done));
}

void ViewersApi::reactivate(QObject* context, const QString& id, Done<Viewer> done) const {
    one(context, "reactivate_viewer", {{"viewer_id", id}}, std::move(done));
}

void ViewersApi::organisation_name(QObject* context, Done<QString> done) const {
    api::call_api(access_.client, context, "get_me", {},
                  [id = access_.organisation_id, done = std::move(done)](const api::ApiResult& result) {
                      if (result.error) return done(*result.error);
                      QString name;
                      for (const QJsonValue membership : result.value["memberships"].toArray()) {
                          if (membership["organisation_id"] == id)
                              name = membership["organisation_name"].toString();
                      }
                      done(name);
                  });
}

void ViewersApi::one(QObject* context, const QString& operation, const QJsonObject& params,
                     Done<Viewer> done) const {
    api::call_api(access_.client, context, operation, access_.params(params),
                  [done = std::move(done)](const api::ApiResult& result) { done(to_viewer_answer(result)); });
}

}  // namespace halvorune::desktop::viewers
