/*
 * Answers from fixed tables which screens a role is offered, where it starts and how a screen
 * looks. nav_groups_for_role() is the root: has_navigation(), allowed_screens() and
 * sidebar_groups() derive from it, and default_screen() builds on those. A role without groups is
 * left with "watch" alone. The caller's ScreenTable says which screens can really be opened, so
 * the sidebar is cut down to it.
 */
#include "desktop/shell/navigation/navigation.h"

#include <algorithm>

#include "desktop/core/launch_config.h"
#include "desktop/kit/icons/icon_path.h"

namespace halvorune::desktop::shell {

namespace {

using api::Role;

struct ScreenLook {
    const char* key;
    const char* title;
    // An outline in SVG path syntax, drawn in a box of `screen_icon_box` units a side.
    std::string_view icon;
};

// A key used in the groups below needs a row here; without one the sidebar shows the bare key and
// no icon.
constexpr ScreenLook looks[] = {
    {"control", "Control room", "M4 4h7v7H4z M13 4h7v7h-7z M4 13h7v7H4z M13 13h7v7h-7z"},
    {"watch", "Watch", "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z"},
    {"stream", "Start streaming",
     "M4 5h16v10H4z M2 19h20 M12 8.2a1.8 1.8 0 1 0 0.01 0 M8.5 7a5 5 0 0 0 0 6 M15.5 7a5 5 0 0 1 0 6"},
    {"viewers", "Viewers",
     "M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M3 19c0-3 3-5 6-5s6 2 6 5 M16 5.5a3 3 0 0 1 0 5.5 "
     "M18 14c2 .7 3 2.5 3 5"},
    {"history", "Broadcast history", "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z M12 7v5l3 2"},
    {"channels", "Channels", "M3 7l9-4 9 4-9 4z M3 12l9 4 9-4 M3 17l9 4 9-4"},
    {"team", "Team", "M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z M9 12l2 2 4-4"},
    {"usage", "Usage & billing", "M3 6h18v12H3z M3 10h18 M7 15h4"},
    {"developers", "Developers", "M8 8l-5 4 5 4 M16 8l5 4-5 4 M14 4l-4 16"},
    {"audit", "Audit log", "M6 3h9l4 4v14H6z M14 3v5h5 M9 12h7 M9 16h7"},
};

const ScreenLook* find_look(const QString& key) {
    const auto look = std::ranges::find_if(looks, [&](const ScreenLook& each) { return key == each.key; });
    return look == std::end(looks) ? nullptr : look;
}

// The navigation also has places for screens that the program does not have.
bool is_known_screen(const QString& key) {
    // Leaves out "usage", "developers" and "audit", which the Admin group names. A screen added to
    // the program has to be added here before allowed_screens() lets anybody open it.
    static const QStringList known{"watch", "control", "stream", "viewers", "history", "channels", "team"};
    return known.contains(key);
}

// The order of groups and keys matters: the sidebar shows it, and default_screen() takes the first
// key that fits. A missing role equals neither value and so ends with no groups, as a Viewer does.
std::vector<NavGroup> nav_groups_for_role(std::optional<Role> role) {
    static const NavGroup broadcast{"Broadcast", {"control", "watch", "stream", "viewers", "history"}};
    static const NavGroup admin{"Admin", {"channels", "team", "usage", "developers", "audit"}};
    if (role == Role::admin) return {broadcast, admin};
    if (role == Role::member) return {broadcast};
    return {};
}

}  // namespace

bool has_navigation(std::optional<Role> role) {
    return !nav_groups_for_role(role).empty();
}

// A member gets the five Broadcast screens; an admin gets "channels" and "team" as well.
QStringList allowed_screens(std::optional<Role> role) {
    if (!has_navigation(role)) return {"watch"};
    QStringList keys;
    for (const NavGroup& group : nav_groups_for_role(role))
        std::ranges::copy_if(group.keys, std::back_inserter(keys), is_known_screen);
    return keys;
}

std::vector<NavGroup> sidebar_groups(std::optional<Role> role, ScreenTable table) {
    std::vector<NavGroup> groups = nav_groups_for_role(role);
    // Goes by the table alone and not by is_known_screen(), so a key outside the known list
    // appears once the table has it.
    for (NavGroup& group : groups)
        group.keys.removeIf([table](const QString& key) { return !find_screen(table, key); });
    // Has to come after the keys are removed, as that is what may empty a group; its title would
    // otherwise stand over nothing.
    std::erase_if(groups, [](const NavGroup& group) { return group.keys.isEmpty(); });
    return groups;
}

QString default_screen(std::optional<Role> role, const LaunchConfig& config, ScreenTable table) {
    if (!has_navigation(role)) return "watch";
    // The autopilot's choice comes before the search and does not consult the table.
    if (config.autopilot.stream) return "stream";
    // For a member and a table with only "history" and "watch", the result is "watch", since the
    // role's order counts and not the table's. If nothing fits, "control" is returned though the
    // table lacks it.
    for (const QString& key : allowed_screens(role)) {
        if (find_screen(table, key)) return key;
    }
    return "control";
}

bool is_live_work_screen(const QString& key) {
    return key == "watch" || key == "control" || key == "stream";
}

const ScreenEntry* find_screen(ScreenTable table, const QString& key) {
    const auto entry = std::ranges::find(table, key.toStdString(), &ScreenEntry::key);
    // Points into the caller's table, so it is valid only as long as the entries behind the span.
    return entry == table.end() ? nullptr : &*entry;
}

QString screen_title(const QString& key) {
    const ScreenLook* look = find_look(key);
    return look ? look->title : key;
}

std::optional<QPainterPath> screen_icon(const QString& key) {
    const ScreenLook* look = find_look(key);
    return look ? kit::icon_path(look->icon) : std::nullopt;
}

}  // namespace halvorune::desktop::shell
