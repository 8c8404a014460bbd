// Every operation, under the name of the file that holds it. `routes.cpp` says who may call which.
#pragma once

#include "stage/api/call.h"

namespace halvorune::stage {

using Operation = HttpResponse(const Call& call);

// sign_in.cpp
Operation sign_in_with_password, change_password, start_sign_in, sign_in_with_code, send_new_code,
    send_password_code, set_password_with_code, choose_password;

// hosted_domain.cpp
Operation authorise_with_google, grant_tokens;

// account.cpp
Operation get_me, sign_out, sign_out_other_sessions, register_device, list_organisations;

// channels.cpp
Operation list_channels, get_channel, create_channel, rename_channel, set_channel_note, clear_channel_note,
    get_run_sheet, set_run_sheet;

// uplinks.cpp
Operation start_uplink_session, get_uplink_session, end_uplink_session, set_up_next_title;

// broadcasts.cpp
Operation go_live, stop_broadcast, rename_broadcast, get_broadcast, list_broadcasts;

// tickets.cpp
Operation issue_sender_ticket, issue_preview_ticket, issue_viewer_ticket, get_uplink_media_key,
    get_broadcast_media_key;

// memberships.cpp
Operation list_team, add_team_member, change_team_member_role, list_viewers, get_viewer,
    find_viewer_by_watermark, add_viewer, deactivate_viewer, reactivate_viewer;

// diagnostics.cpp
Operation submit_diagnostics, create_crash_report, receive_crash_dump;

// update_feed.cpp
Operation get_update_file;

}  // namespace halvorune::stage
