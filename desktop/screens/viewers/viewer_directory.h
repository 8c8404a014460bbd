// The organisation's Viewers and the search among them. A search filters the loaded list at once and asks the
// service as well, since the list may be old or cut short. No request is ever cancelled: an answer is dropped
// when its question is no longer the current one. UI thread only.
#pragma once

#include <QTimer>

#include "desktop/screens/viewers/search.h"
#include "desktop/screens/viewers/viewers_api.h"

namespace halvorune::desktop::viewers {

class ViewerDirectory : public QObject {
    Q_OBJECT

public:
    explicit ViewerDirectory(const ViewersApi& api);

    // Does nothing while a load is running.
    void reload();
    void search(const QString& typed);

    // These take a Viewer as the service has just answered.
    void update(const Viewer& viewer);
    void apply_change(const Viewer& viewer);
    // Also makes them the match, so that a search for their code needs no request.
    void apply_added(const Viewer& viewer);

    const Viewers& viewers() const { return viewers_; }
    const Query& query() const { return query_; }
    // The Viewer whose whole Watermark code is the query.
    const std::optional<Viewer>& match() const { return match_; }
    Viewers shown() const;
    bool is_loaded() const { return loaded_; }
    // Whether the list that the shown Viewers are taken from is only the first part of the service's.
    bool is_cut() const { return email_results_ ? email_cut_ : list_cut_; }
    std::size_t read_count() const { return email_results_ ? email_results_->size() : viewers_.size(); }
    bool is_searching() const { return looking_up_ || email_pending_; }

signals:
    void changed();
    void load_failed(const QString& error);
    // An empty text withdraws an earlier error of either kind.
    void notice_changed(const QString& error);

private:
    void on_list(const Answer<ViewerList>& list);
    bool abandon_load();
    void plan_look_up();
    void on_look_up(const Answer<Viewer>& found);
    void plan_email_search();
    void search_email();

    const ViewersApi& api_;
    Viewers viewers_;  // In the order of their addresses.
    int generation_ = 0;
    bool loading_ = false;
    bool loaded_ = false;
    bool list_cut_ = false;
    Query query_;

    std::optional<Viewer> match_;
    QString looked_up_code_;
    bool looking_up_ = false;

    std::optional<Viewers> email_results_;
    bool email_cut_ = false;
    QString email_query_;         // The last one that was sent.
    bool email_pending_ = false;  // Due or unanswered.
    QTimer email_timer_;
};

}  // namespace halvorune::desktop::viewers
