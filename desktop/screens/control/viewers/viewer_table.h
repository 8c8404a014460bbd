// The table of live Viewers. It is redrawn every second, so while the same people stand in the same order
// it keeps its widgets and changes only their texts. UI thread only.
#pragma once

#include <span>

#include "desktop/kit/table/data_table.h"
#include "desktop/screens/control/viewers/viewer_rows.h"

namespace halvorune::desktop::control {

class ViewerTable : public kit::DataTable {
    Q_OBJECT

public:
    explicit ViewerTable(QWidget* parent = nullptr);
    ~ViewerTable() override;

    void set_headings(const ListView& view);
    void draw_rows(std::span<const ViewerRow> rows, bool one_channel, bool may_deactivate);

signals:
    void sort_flipped();
    void deactivate_requested(const QString& membership_id);

private:
    struct Cells;

    void rebuild(std::span<const ViewerRow> rows);

    std::vector<Cells> cells_;
    bool one_channel_ = false;
};

}  // namespace halvorune::desktop::control
