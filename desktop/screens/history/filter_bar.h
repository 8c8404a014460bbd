// The history's filters: a period, with two dates when it is the custom one, and a Channel. UI thread only.
#pragma once

#include <QJsonArray>

#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/history/period.h"

namespace halvorune::desktop::history {

class FilterBar : public kit::Row {
    Q_OBJECT

public:
    // The periods' texts and the proposed dates are those of `now`, and stay.
    explicit FilterBar(const QDateTime& now);

    Filter filter(const QDateTime& now) const;

    // Falls back to all Channels when the chosen one is not among these.
    void set_channels(const QJsonArray& channels);
    // Nothing while all Channels are chosen.
    std::optional<QString> chosen_channel_name() const;

signals:
    void changed();

private:
    Period period() const { return static_cast<Period>(period_->currentData().toInt()); }
    QString channel_id() const { return channel_->currentData().toString(); }
    kit::Row* make_dates(QDate today);
    void on_date_changed(const kit::DateField* edited, kit::DateField* other);

    kit::Dropdown* period_;
    kit::DateField* from_;
    kit::DateField* to_;
    kit::Dropdown* channel_;
};

}  // namespace halvorune::desktop::history
