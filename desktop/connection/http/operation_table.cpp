#include "desktop/connection/http/operation_table.h"

#include <algorithm>

namespace halvorune::desktop::api {
namespace {

using enum BodyRule;

// clang-format off
constexpr OperationSpec table[] = {
    {"add_team_member", "POST", "/v1/organisations/{organisation_id}/team-members", always},
    {"add_viewer", "POST", "/v1/organisations/{organisation_id}/viewers", always},
    {"change_team_member_role", "POST",
     "/v1/organisations/{organisation_id}/team-members/{membership_id}/role", always},
    {"clear_channel_note", "DELETE", "/v1/organisations/{organisation_id}/channels/{channel_id}/note", none},
    {"clear_up_next_title", "DELETE",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/up-next-title", none},
    {"create_channel", "POST", "/v1/organisations/{organisation_id}/channels", always},
    {"create_crash_report", "POST", "/v1/diagnostics/crash-reports", always},
    {"create_organisation", "POST", "/v1/organisations", always},
    {"deactivate_viewer", "POST", "/v1/organisations/{organisation_id}/viewers/{viewer_id}/deactivate", none},
    {"end_uplink_session", "POST",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/end", none},
    {"find_viewer_by_watermark", "GET",
     "/v1/organisations/{organisation_id}/watermark-codes/{watermark_code}", none},
    {"get_broadcast", "GET", "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}", none},
    {"get_broadcast_media_key", "GET",
     "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/media-key", none},
    {"get_channel", "GET", "/v1/organisations/{organisation_id}/channels/{channel_id}", none},
    {"get_crash_report", "GET", "/v1/diagnostics/crash-reports/{crash_report_id}", none},
    {"get_email", "GET", "/v1/emails/{email_id}", none},
    {"get_error_event", "GET", "/v1/diagnostics/errors/{error_event_id}", none},
    {"get_log_upload", "GET", "/v1/diagnostics/logs/{log_upload_id}", none},
    {"get_me", "GET", "/v1/me", none},
    {"get_organisation", "GET", "/v1/organisations/{organisation_id}", none},
    {"get_release_health", "GET", "/v1/support/release-health", none, {"from", "platform", "to"}},
    {"get_run_sheet", "GET", "/v1/organisations/{organisation_id}/channels/{channel_id}/run-sheet", none},
    {"get_ticket_keys", "GET", "/v1/ticket-keys", none},
    {"get_uplink_media_key", "GET",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/media-key", none},
    {"get_uplink_session", "GET",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}", none},
    {"get_versions", "GET", "/v1/versions", none},
    {"get_viewer", "GET", "/v1/organisations/{organisation_id}/viewers/{viewer_id}", none},
    {"get_watermark_opacity", "GET", "/v1/organisations/{organisation_id}/watermark-opacity", none},
    {"go_live", "POST", "/v1/organisations/{organisation_id}/channels/{channel_id}/go-live", always},
    {"grant_platform_admin", "POST", "/v1/platform-admins", always},
    {"issue_preview_ticket", "POST",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/preview-tickets", always},
    {"issue_sender_ticket", "POST",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/sender-tickets", optional},
    {"issue_viewer_ticket", "POST",
     "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/viewer-tickets", always},
    {"list_audit_events", "GET",
     "/v1/organisations/{organisation_id}/audit-events", none, {"cursor", "limit"}},
    {"list_broadcasts", "GET", "/v1/organisations/{organisation_id}/broadcasts", none,
     {"channel_id", "cursor", "from", "limit", "state", "to"}},
    {"list_channels", "GET", "/v1/organisations/{organisation_id}/channels", none, {"cursor", "limit"}},
    {"list_crash_reports", "GET", "/v1/diagnostics/crash-reports", none,
     {"app_version", "cursor", "device_id", "from", "limit", "organisation_id", "platform", "signature", "to",
      "user_id"}},
    {"list_crash_signatures", "GET",
     "/v1/diagnostics/crash-signatures", none, {"app_version", "cursor", "from", "limit", "platform", "to"}},
    {"list_diagnostics", "GET", "/v1/diagnostics", none,
     {"cursor", "device_id", "from", "kind", "level", "limit", "organisation_id", "to", "user_id"}},
    {"list_emails", "GET", "/v1/emails", none,
     {"cursor", "from", "limit", "organisation_id", "recipient", "status", "template", "to", "user_id"}},
    {"list_organisations", "GET", "/v1/organisations", none, {"cursor", "limit"}},
    {"list_platform_admins", "GET", "/v1/platform-admins", none, {"cursor", "limit"}},
    {"list_platform_audit_events", "GET",
     "/v1/audit-events", none, {"action", "cursor", "from", "limit", "organisation", "q", "route", "to"}},
    {"list_relays", "GET", "/v1/relays", none, {"cursor", "limit"}},
    {"list_support_timeline", "GET", "/v1/support/timeline", none,
     {"app_version", "broadcast_id", "cursor", "device_id", "email", "from", "kind", "limit",
      "organisation_id", "os", "relay", "to", "user_id"}},
    {"list_team", "GET", "/v1/organisations/{organisation_id}/team-members", none, {"cursor", "limit"}},
    {"list_viewers", "GET",
     "/v1/organisations/{organisation_id}/viewers", none, {"cursor", "email", "limit", "status"}},
    {"reactivate_viewer", "POST", "/v1/organisations/{organisation_id}/viewers/{viewer_id}/reactivate", none},
    {"register_device", "POST", "/v1/devices", always},
    {"rename_broadcast", "POST",
     "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/rename", always},
    {"rename_channel", "POST", "/v1/organisations/{organisation_id}/channels/{channel_id}/rename", always},
    {"resend_email", "POST", "/v1/emails/{email_id}/resend", none},
    {"revoke_platform_admin", "DELETE", "/v1/platform-admins/{email}", none},
    {"set_channel_note", "PUT", "/v1/organisations/{organisation_id}/channels/{channel_id}/note", always},
    {"set_run_sheet", "PUT", "/v1/organisations/{organisation_id}/channels/{channel_id}/run-sheet", always},
    {"set_up_next_title", "PUT",
     "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/up-next-title", always},
    {"set_watermark_opacity", "PUT", "/v1/organisations/{organisation_id}/watermark-opacity", always},
    {"sign_out", "POST", "/v1/me/sign-out", none},
    {"sign_out_other_sessions", "POST", "/v1/me/sign-out-others", none},
    {"start_uplink_session", "POST",
     "/v1/organisations/{organisation_id}/channels/{channel_id}/uplink-sessions", always},
    {"stop_broadcast", "POST", "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/stop", none},
    {"submit_diagnostics", "POST", "/v1/diagnostics", always},
};
// clang-format on

static_assert(std::ranges::is_sorted(table, {}, &OperationSpec::name), "find_operation searches by halves");

}  // namespace

bool OperationSpec::has_query_param(std::string_view key) const {
    return !key.empty() && std::ranges::find(query_params, key) != query_params.end();
}

std::span<const OperationSpec> operations() {
    return table;
}

const OperationSpec* find_operation(std::string_view name) {
    const OperationSpec* found = std::ranges::lower_bound(table, name, {}, &OperationSpec::name);
    return found != std::end(table) && found->name == name ? found : nullptr;
}

}  // namespace halvorune::desktop::api
