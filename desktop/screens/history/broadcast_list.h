// The ended Broadcasts that match a filter, read a few pages at a time. When another one ends, the first page
// is read again and merged in, so that the pages read so far stay. UI thread only.
#pragma once

#include <QTimer>

#include <vector>

#include "desktop/api/live_events.h"
#include "desktop/api/organisation_access.h"
#include "desktop/api/single_flight.h"
#include "desktop/screens/history/broadcast.h"
#include "desktop/screens/history/period.h"

namespace halvorune::desktop::history {

class BroadcastList : public QObject {
    Q_OBJECT

public:
    // `filter` is asked at every request. Call `reload` when the user has changed it.
    BroadcastList(const api::OrganisationAccess& access, api::PushClient& push,
                  std::function<Filter()> filter);

    const std::vector<Broadcast>& rows() const { return rows_; }
    bool is_loading() const { return loading_; }
    // Since the last `reload`.
    bool is_loaded() const { return loaded_; }
    bool has_more() const { return !cursor_.isEmpty(); }
    // Why the last page could not be read, or empty.
    const QString& error() const { return error_; }

    void reload();
    void load_more();
    void refresh_head();
    // Replaces the listed Broadcast with the same id, if there is one.
    void update(const Broadcast& broadcast);

signals:
    void changed();

private:
    // Pages are read one after another until they have brought enough rows to be worth the user's wait.
    struct Chain {
        std::uint64_t generation = 0;
        int gathered = 0;
        int pages = 0;
    };

    QJsonObject query(const QString& cursor) const;
    void fetch_page(Chain chain);
    void on_page(Chain chain, const api::ApiResult& page);
    void merge_head(const std::vector<Broadcast>& head);

    const api::OrganisationAccess& access_;
    api::LiveEvents events_;
    std::function<Filter()> filter_;
    std::vector<Broadcast> rows_;
    QString cursor_;
    QString error_;
    std::uint64_t generation_ = 0;  // Tells the answers for an earlier filter apart.
    bool loading_ = false;
    bool loaded_ = false;
    api::SingleFlight head_;
    QTimer head_timer_;
};

}  // namespace halvorune::desktop::history
