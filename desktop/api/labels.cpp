#include "desktop/api/labels.h"

namespace halvorune::desktop::api {

QString role_label(std::optional<Role> role) {
    if (!role) return {};
    switch (*role) {
        case Role::viewer: return "Viewer";
        case Role::member: return "Member";
        case Role::admin: return "Admin";
    }
    return {};
}

QString viewer_count_text(std::size_t count) {
    return count == 1 ? "1 Viewer" : QString("%1 Viewers").arg(count);
}

}  // namespace halvorune::desktop::api
