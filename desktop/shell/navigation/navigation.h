// Which screens a role may open, and what they are called. No role counts as a Viewer's.
#pragma once

#include <QPainterPath>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

#include "desktop/api/role.h"
#include "desktop/shell/screen.h"

namespace halvorune::desktop::shell {

using ScreenTable = std::span<const ScreenEntry>;

struct NavGroup {
    QString title;
    QStringList keys;

    bool operator==(const NavGroup&) const = default;
};

bool has_navigation(std::optional<api::Role> role);
QStringList allowed_screens(std::optional<api::Role> role);
// Only with the screens that the table has.
std::vector<NavGroup> sidebar_groups(std::optional<api::Role> role, ScreenTable table);
QString default_screen(std::optional<api::Role> role, const LaunchConfig& config, ScreenTable table);

// The screens on which somebody watches, directs or sends.
bool is_live_work_screen(const QString& key);

// Null when the table has no such screen.
const ScreenEntry* find_screen(ScreenTable table, const QString& key);

// An unknown key is its own title, and has no icon.
QString screen_title(const QString& key);
std::optional<QPainterPath> screen_icon(const QString& key);
inline constexpr int screen_icon_box = 24;

}  // namespace halvorune::desktop::shell
