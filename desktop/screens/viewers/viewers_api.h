// The service's operations on one organisation's Viewers. An answer is dropped when its `context` has been
// destroyed. UI thread only.
#pragma once

#include "desktop/api/organisation_access.h"
#include "desktop/screens/viewers/viewer.h"

namespace halvorune::desktop::viewers {

template <typename Value>
using Answer = api::Result<Value>;

Answer<Viewer> to_viewer_answer(const api::ApiResult& result);

struct ViewerList {
    Viewers viewers;
    bool is_cut = false;  // The service has more than could be read.
};

class ViewersApi {
public:
    template <typename Value>
    using Done = std::function<void(const Answer<Value>&)>;

    ViewersApi(api::ApiClient& client, const QString& organisation_id) : access_{client, organisation_id} {}

    const api::OrganisationAccess& access() const { return access_; }

    // Every page, as many as may be read, or an error when a single item is no Viewer. An empty `email` lists
    // everyone.
    void list(QObject* context, const QString& email, Done<ViewerList> done) const;
    void find_by_watermark(QObject* context, const QString& code, Done<Viewer> done) const;
    void get(QObject* context, const QString& id, Done<Viewer> done) const;
    void deactivate(QObject* context, const QString& id, Done<Viewer> done) const;
    void reactivate(QObject* context, const QString& id, Done<Viewer> done) const;
    // Empty when the user is no member, as a platform admin need not be.
    void organisation_name(QObject* context, Done<QString> done) const;

private:
    void one(QObject* context, const QString& operation, const QJsonObject& params, Done<Viewer> done) const;

    api::OrganisationAccess access_;
};

}  // namespace halvorune::desktop::viewers
