// The column at the left of the main page: the wordmark, then the member's screens in groups. UI thread only.
#pragma once

#include <QMap>
#include <QWidget>

#include "desktop/kit/style/tones.h"
#include "desktop/shell/navigation/navigation.h"

namespace halvorune::desktop::shell {

class NavButton;

class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(QWidget* parent = nullptr);

    // The highlight and the badges stay with their keys.
    void set_groups(const std::vector<NavGroup>& groups);
    // Moves the highlight, which a click alone does not.
    void select(const QString& key);
    // An empty text removes the badge.
    void set_badge(const QString& key, const QString& text, kit::Tone tone);

signals:
    void selected(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct NavBadge {
        QString text;
        kit::Tone tone = kit::Tone::grey;
    };

    QWidget* make_group(const NavGroup& group);
    NavButton* make_button(const QString& key);

    QWidget* groups_area_;
    std::vector<NavGroup> groups_;
    QMap<QString, NavButton*> buttons_;
    QMap<QString, NavBadge> badges_;
    QString current_;
};

}  // namespace halvorune::desktop::shell
