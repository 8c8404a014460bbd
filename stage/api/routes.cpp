/*
 * Holds the table of routes and finds entries in it, by request or by name. The table is built
 * once and handed out by reference; the Router relies on this, since it keeps its Plans by the
 * address of a Route. A request is matched segment by segment against each pattern, which also
 * yields the path parameters. Access, permitted inputs and payload are only stated here, and the
 * Router enforces them.
 */
#include "stage/api/routes.h"

#include <vector>

namespace halvorune::stage {
namespace {

// Each row gives the name, method, path, least access, operation, permitted inputs and, where
// needed, the payload. The inputs are query names for a GET and body keys otherwise. An operation
// that starts to read a new field needs it in its row too, or the Router refuses the request
// before the operation runs. Path parameters aren't repeated among the inputs, as the Router
// recognises them by their braces in the path.
std::vector<Route> make_routes() {
    using enum Access;
    // A placeholder must fill its whole segment, because matching strips the first character and
    // the closing brace without looking further. Its name becomes the parameter's key, so a name
    // may occur only once in a path: a second would overwrite the first.
    const QString org = "/v1/organisations/{organisation_id}";
    const QString channel = org + "/channels/{channel_id}";
    const QString uplink = org + "/uplink-sessions/{uplink_session_id}";
    const QString broadcast = org + "/broadcasts/{broadcast_id}";
    const QString one_viewer = org + "/viewers/{viewer_id}";
    // Shared by the lists that come in pages. Those with filters append their own names, so a
    // change here reaches them as well.
    const QStringList paged = {"cursor", "limit"};
    // Serves the signed-in and the anonymous route alike. Both run the same operation, so they
    // have to accept the same fields.
    const QStringList upload = {"device_id", "app", "context", "events", "session", "log"};
    // Describes the dump only; its bytes arrive separately through "/uploads", whose row takes a
    // raw payload.
    const QStringList crash = {"device_id", "app", "context", "crashed_at", "dump_bytes"};
    // Query parameters, since this route is a GET. A client that sends one more than these is
    // refused, even if the extra one is harmless.
    const QStringList authorisation = {
        "response_type", "client_id",      "redirect_uri",          "scope",     "identity_provider",
        "state",         "code_challenge", "code_challenge_method", "login_hint"};
    // Covers both ways to ask for tokens, with a code and its verifier or with a refresh token. A
    // request brings only the fields of its own kind, which works because the Router doesn't
    // insist that every listed input is there.
    const QStringList grant = {"grant_type",    "client_id",    "code",
                               "code_verifier", "redirect_uri", "refresh_token"};

    // clang-format off
    return {
        {"get_me",                   "GET",    "/v1/me",                        signed_in, get_me},
        {"sign_out",                 "POST",   "/v1/me/sign-out",               signed_in, sign_out},
        {"sign_out_other_sessions",  "POST",   "/v1/me/sign-out-others",        signed_in, sign_out_other_sessions},
        {"register_device",          "POST",   "/v1/devices",                   signed_in, register_device, {"id", "platform", "os", "app_version"}},
        {"submit_diagnostics",       "POST",   "/v1/diagnostics",               signed_in, submit_diagnostics, upload},
        {"create_crash_report",      "POST",   "/v1/diagnostics/crash-reports", signed_in, create_crash_report, crash},
        {"list_organisations",       "GET",    "/v1/organisations",        platform_admin, list_organisations, paged},

        {"list_channels",            "GET",    org + "/channels",               viewer, list_channels, paged},
        {"get_channel",              "GET",    channel,                         viewer, get_channel},
        {"create_channel",           "POST",   org + "/channels",               admin,  create_channel, {"name"}},
        {"rename_channel",           "POST",   channel + "/rename",             admin,  rename_channel, {"name"}},
        {"set_channel_note",         "PUT",    channel + "/note",               member, set_channel_note, {"text"}},
        {"clear_channel_note",       "DELETE", channel + "/note",               member, clear_channel_note},
        {"get_run_sheet",            "GET",    channel + "/run-sheet",          member, get_run_sheet},
        {"set_run_sheet",            "PUT",    channel + "/run-sheet",          member, set_run_sheet, {"titles"}},

        {"start_uplink_session",     "POST",   channel + "/uplink-sessions",    member, start_uplink_session, {"device_id"}},
        {"get_uplink_session",       "GET",    uplink,                          member, get_uplink_session},
        {"end_uplink_session",       "POST",   uplink + "/end",                 member, end_uplink_session},
        {"set_up_next_title",        "PUT",    uplink + "/up-next-title",       member, set_up_next_title, {"title"}},
        {"issue_sender_ticket",      "POST",   uplink + "/sender-tickets",      member, issue_sender_ticket},
        {"issue_preview_ticket",     "POST",   uplink + "/preview-tickets",     member, issue_preview_ticket, {"device_id"}},
        {"get_uplink_media_key",     "GET",    uplink + "/media-key",           member, get_uplink_media_key},

        {"go_live",                  "POST",   channel + "/go-live",            member, go_live, {"title"}},
        {"list_broadcasts",          "GET",    org + "/broadcasts",             member, list_broadcasts, paged + QStringList{"channel_id", "state", "from", "to"}},
        {"get_broadcast",            "GET",    broadcast,                       member, get_broadcast},
        {"stop_broadcast",           "POST",   broadcast + "/stop",             member, stop_broadcast},
        {"rename_broadcast",         "POST",   broadcast + "/rename",           member, rename_broadcast, {"title"}},
        {"issue_viewer_ticket",      "POST",   broadcast + "/viewer-tickets",   viewer, issue_viewer_ticket, {"device_id"}},
        {"get_broadcast_media_key",  "GET",    broadcast + "/media-key",        viewer, get_broadcast_media_key},

        {"list_team",                "GET",    org + "/team-members",           admin,  list_team, paged},
        {"add_team_member",          "POST",   org + "/team-members",           admin,  add_team_member, {"email", "role"}},
        {"change_team_member_role",  "POST",   org + "/team-members/{membership_id}/role", admin, change_team_member_role, {"role"}},
        {"list_viewers",             "GET",    org + "/viewers",                member, list_viewers, paged + QStringList{"email", "status"}},
        {"get_viewer",               "GET",    one_viewer,                      member, get_viewer},
        {"find_viewer_by_watermark", "GET",    org + "/watermark-codes/{watermark_code}", member, find_viewer_by_watermark},
        {"add_viewer",               "POST",   org + "/viewers",                admin,  add_viewer, {"email"}},
        {"deactivate_viewer",        "POST",   one_viewer + "/deactivate",      member, deactivate_viewer},
        {"reactivate_viewer",        "POST",   one_viewer + "/reactivate",      admin,  reactivate_viewer},

        // Outside the API proper, a route goes by its path.
        {"/_local/sign-in",             "POST", "/_local/sign-in",              anyone,    sign_in_with_password, {"email", "password"}},
        {"/_local/change-password",     "POST", "/_local/change-password",      signed_in, change_password, {"previous_password", "proposed_password"}},
        {"/sign-in/start",              "POST", "/sign-in/start",               anyone,    start_sign_in, {"email"}},
        {"/sign-in/code",               "POST", "/sign-in/code",                anyone,    sign_in_with_code, {"email", "code"}},
        {"/sign-in/new-code",           "POST", "/sign-in/new-code",            anyone,    send_new_code, {"email"}},
        {"/sign-in/password-code",      "POST", "/sign-in/password-code",       anyone,    send_password_code, {"email"}},
        {"/sign-in/password-with-code", "POST", "/sign-in/password-with-code",  anyone,    set_password_with_code, {"email", "code", "password"}},
        {"/sign-in/password",           "POST", "/sign-in/password",            signed_in, choose_password, {"password"}},
        {"/oauth2/authorize",           "GET",  "/oauth2/authorize",            anyone,    authorise_with_google, authorisation},
        {"/oauth2/token",               "POST", "/oauth2/token",                anyone,    grant_tokens, grant, Payload::form},
        {"/diagnostics/anonymous",      "POST", "/diagnostics/anonymous",       anyone,    submit_diagnostics, upload},
        {"/diagnostics/anonymous/crash-reports", "POST", "/diagnostics/anonymous/crash-reports", anyone, create_crash_report, crash},
        {"/uploads",                    "PUT",  "/uploads/{crash_report_id}",   anyone,    receive_crash_dump, {}, Payload::bytes},
        {"/updates",                    "GET",  "/updates/{file*}",             anyone,    get_update_file},
    };
    // clang-format on
}

// Built on the first call and left unchanged until the program ends, so references and addresses
// of Routes stay good. Returning the vector by value would give each caller other addresses, and
// faults or holds ordered for a Route would no longer be found.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = make_routes();
    return table;
}

// Returns the path parameters, or nothing if the path doesn't fit. An empty object is still a
// match: "/v1/me" has no placeholders. Both sides begin with an empty segment from the leading
// slash, so these pair up.
std::optional<QJsonObject> match_path(const QString& pattern, const QStringList& segments) {
    const QStringList wanted = pattern.split('/');
    // A "{name*}" takes the rest of the path and so has to come last in its pattern; only the end
    // of the pattern is tested here.
    const bool takes_rest = pattern.endsWith("*}");
    // Settles the lengths first, so that the loop can index `segments` without checking.
    // "/updates/{file*}" has three segments: "/updates/a/b", with four, fits, while "/updates",
    // with two, doesn't. Without a rest placeholder the counts must be equal.
    if (takes_rest ? segments.size() < wanted.size() : segments.size() != wanted.size()) return std::nullopt;

    QJsonObject params;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        // Must be tested before the plain placeholder, as "{file*}" ends with a brace too and
        // would otherwise yield the name "file*" and a single segment.
        if (wanted[i].endsWith("*}")) {
            // Cuts one character in front and two behind, so "{file*}" becomes "file". For
            // "/updates/a/b" the value is "a/b".
            params[wanted[i].sliced(1).chopped(2)] = segments.sliced(i).join('/');
        } else if (wanted[i].endsWith('}')) {
            params[wanted[i].sliced(1).chopped(1)] = segments[i];
        } else if (wanted[i] != segments[i]) {
            // Parameters gathered so far are dropped with the return, so a pattern that fits only
            // in part leaves nothing behind.
            return std::nullopt;
        }
    }
    return params;
}

}  // namespace

std::optional<RouteMatch> match_route(const HttpRequest& request) {
    // Split while still encoded and decoded afterwards, so that "%2F" inside an id stays in its
    // segment: "a%2Fb" arrives as one value "a/b" and doesn't shift the segments after it.
    QStringList segments = request.url.path(QUrl::FullyEncoded).split('/');
    for (QString& segment : segments) segment = QUrl::fromPercentEncoding(segment.toUtf8());

    // The first row that fits wins, so a pattern that overlaps another has to stand in front of it
    // to be reached.
    for (const Route& route : routes()) {
        // A known path with the wrong method ends like an unknown one: nothing is returned, and
        // the Router answers "not_found".
        if (route.method != request.method) continue;
        if (const auto params = match_path(route.path, segments)) return RouteMatch{route, *params};
    }
    return std::nullopt;
}

// For names fixed in advance, not for input from a client: an unknown one stops the program.
// Routes outside the API proper are found by their path, such as "/oauth2/token". The reference
// points into the shared table, so it can be handed to the Router to order a fault or a hold.
const Route& route_named(const QString& name) {
    const auto found = std::ranges::find(routes(), name, &Route::name);
    if (found == routes().end()) qFatal("the stage has no operation \"%s\"", qUtf8Printable(name));
    return *found;
}

}  // namespace halvorune::stage
