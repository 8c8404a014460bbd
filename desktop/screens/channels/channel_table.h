// The table of Channels, at most one of which is being renamed. Its rows are rebuilt only when the Channels
// or their order change, or a rename begins or ends; so an open editor survives everything else untouched.
// A long list gets its rows a slice at a time. UI thread only.
#pragma once

#include <QHash>

#include "desktop/kit/table/data_table.h"
#include "desktop/screens/channels/channel_list.h"

namespace halvorune::desktop::kit {
class Badge;
class Button;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::channels {

class RenameCell;

class ChannelTable : public kit::DataTable {
    Q_OBJECT

public:
    ChannelTable(const api::OrganisationAccess& access, ChannelList& channels);

private:
    struct Cells {
        kit::Label* name = nullptr;  // Null, like `rename`, in the row that is being renamed.
        kit::Button* rename = nullptr;
        kit::Badge* state = nullptr;
        kit::Label* broadcast = nullptr;
        kit::Label* created = nullptr;
    };

    void render_rows();
    void rebuild();
    NewRow make_row(const ChannelRow& row, const QString& draft);
    QWidget* make_name_cell(const QString& id, Cells& cells);
    RenameCell* make_rename_cell(const ChannelRow& row, const QString& draft);
    void fill_rows();
    void fill_row(const ChannelRow& row);
    void begin_rename(const QString& id);
    void end_rename();

    const api::OrganisationAccess& access_;
    ChannelList& channels_;
    QStringList shown_ids_;
    QHash<QString, Cells> cells_;
    QString renaming_id_;
    RenameCell* editor_ = nullptr;
};

}  // namespace halvorune::desktop::channels
