#include "desktop/screens/history/filter_bar.h"

#include <QSignalBlocker>

#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::history {

namespace {

constexpr int proposed_days = 30;

kit::Dropdown* make_dropdown(const QString& name) {
    auto* dropdown = kit::named(name, new kit::Dropdown(kit::PickerSize::normal));
    dropdown->setMinimumWidth(180);
    dropdown->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return dropdown;
}

void add_filter(kit::Row* row, const QString& label, QWidget* editor) {
    row->add(new kit::FormField(label, editor, {.compact = true}), 0, Qt::AlignBottom);
}

}  // namespace

FilterBar::FilterBar(const QDateTime& now)
    : Row(12),
      period_(make_dropdown("period")),
      from_(kit::named("from", new kit::DateField(kit::PickerSize::normal))),
      to_(kit::named("to", new kit::DateField(kit::PickerSize::normal))),
      channel_(make_dropdown("channel")) {
    std::vector<kit::Dropdown::Option> periods;
    periods.reserve(std::size(all_periods));
    for (const Period period : all_periods)
        periods.push_back({period_label(period, now), static_cast<int>(period)});
    period_->set_options(periods);
    set_channels({});

    add_filter(this, "Period", period_);
    kit::Row* dates = add(make_dates(now.toLocalTime().date()), 0, Qt::AlignBottom);
    dates->hide();
    add_filter(this, "Channel", channel_);
    add_stretch();

    connect(period_, &QComboBox::currentIndexChanged, this, [this, dates] {
        dates->setVisible(period() == Period::custom);
        emit changed();
    });
    connect(from_, &QDateEdit::dateChanged, this, [this] { on_date_changed(from_, to_); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { on_date_changed(to_, from_); });
    connect(channel_, &QComboBox::currentIndexChanged, this, &FilterBar::changed);
}

Filter FilterBar::filter(const QDateTime& now) const {
    Filter filter = period_range(period(), now, from_->date(), to_->date());
    filter.channel_id = channel_id();
    return filter;
}

void FilterBar::set_channels(const QJsonArray& channels) {
    std::vector<kit::Dropdown::Option> options{{"All Channels", QString("")}};
    for (const QJsonValue channel : channels) {
        if (const QString id = channel["id"].toString(); !id.isEmpty())
            options.push_back({channel["name"].toString(), id});
    }
    const QString chosen = channel_id();
    {
        const QSignalBlocker quiet(channel_);
        channel_->set_options(options);
    }
    if (channel_id() != chosen) emit changed();
}

std::optional<QString> FilterBar::chosen_channel_name() const {
    return channel_id().isEmpty() ? std::nullopt : std::optional(channel_->currentText());
}

kit::Row* FilterBar::make_dates(QDate today) {
    from_->setDate(today.addDays(1 - proposed_days));
    from_->setToolTip("Broadcasts that started on or after this day");
    to_->setDate(today);
    to_->setToolTip("Broadcasts that started on or before this day");

    auto* dates = new kit::Row(12);
    add_filter(dates, "From", from_);
    add_filter(dates, "To", to_);
    return dates;
}

void FilterBar::on_date_changed(const kit::DateField* edited, kit::DateField* other) {
    if (from_->date() > to_->date()) {
        const QSignalBlocker quiet(other);
        other->setDate(edited->date());
    }
    emit changed();
}

}  // namespace halvorune::desktop::history
