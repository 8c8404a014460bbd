// The table of Viewers. It has a row for everyone the screen knows, and a search only hides some, so that
// typing builds no widgets. A long list gets its rows a slice at a time, and the window answers meanwhile.
// UI thread only.
#pragma once

#include <QHash>
#include <QSet>

#include <deque>

#include "desktop/core/slices.h"
#include "desktop/kit/table/data_table.h"
#include "desktop/screens/viewers/viewer.h"

namespace halvorune::desktop::kit {
class Badge;
class Button;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::viewers {

class ViewerTable : public kit::DataTable {
    Q_OBJECT

public:
    explicit ViewerTable(QWidget* parent = nullptr);

    // Everyone in `shown` is also in `all`.
    void set_viewers(const Viewers& all, const Viewers& shown);
    void set_can_reactivate(bool can_reactivate);
    // Colours the codes that contain these digits.
    void set_code_highlight(const QString& digits);
    void set_marked(const QString& viewer_id);

    // As their row shows them, so that a button does what it says. Null when the row is hidden.
    const Viewer* shown_viewer(const QString& viewer_id) const;

signals:
    void action_clicked(const QString& viewer_id);

private:
    struct Row {
        Viewer viewer;
        kit::Label* email = nullptr;
        kit::Label* code = nullptr;
        kit::Badge* status = nullptr;
        kit::Button* action = nullptr;
    };

    void rebuild(const Viewers& all);
    std::size_t build_rows(std::size_t most);
    bool lists(const Viewers& all) const;
    NewRow make_row(const Viewer& viewer);
    void fill_row(const Row& row) const;
    void fill_action(const Row& row) const;
    void colour_code(const Row& row) const;
    void mark_row(bool marked);

    std::vector<Row> records_;    // In step with `rows()`.
    std::deque<Viewer> waiting_;  // For the rows after those, still to be made.
    Slices slices_{{}, [this](std::size_t most) { return build_rows(most); }, [this] { mark_row(true); }};
    QSet<QString> shown_ids_;
    QHash<QString, std::size_t> row_of_;
    QString code_highlight_;
    QString marked_;
    bool can_reactivate_ = true;
};

}  // namespace halvorune::desktop::viewers
