// The table of ended Broadcasts. Paging only appends to it; it is rebuilt when rows that it shows move or
// go, and the focused Broadcast then keeps the focus. UI thread only.
#pragma once

#include <QHash>

#include "desktop/kit/table/data_table.h"
#include "desktop/screens/history/broadcast.h"

namespace halvorune::desktop::history {

// By the Channel's id.
using ChannelNames = QHash<QString, QString>;

class HistoryTable : public kit::DataTable {
    Q_OBJECT

public:
    HistoryTable();

    void set_broadcasts(const std::vector<Broadcast>& broadcasts, const ChannelNames& channel_names,
                        const QDateTime& now);
    // Does nothing when that Broadcast has no row.
    void focus_row(const QString& id);

signals:
    void opened(const QString& broadcast_id);

private:
    struct Cells {
        kit::Label* title = nullptr;
        kit::Label* channel = nullptr;
        kit::Label* streamer = nullptr;
        kit::Label* started = nullptr;
        kit::Label* duration = nullptr;
        kit::Label* viewers = nullptr;
        kit::TableRow* row = nullptr;
    };

    bool is_start_of(const std::vector<Broadcast>& broadcasts) const;
    QString clear_rows();
    void append_rows(const std::vector<Broadcast>& broadcasts);
    NewRow make_row(const QString& id);

    QHash<QString, Cells> cells_;  // By the Broadcast's id.
};

}  // namespace halvorune::desktop::history
