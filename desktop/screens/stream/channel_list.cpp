/*
 * Gathers three things from the service: the Channels, the signed-in user's id, and the device
 * behind each session of that user. Together they decide whether a Channel counts as in use. The
 * id and the list can arrive in either order, so both answers call look_up_own_sessions(). Push
 * events and a resumed connection lead to reload(), and a successful answer replaces the whole
 * list.
 */
#include "desktop/screens/stream/channel_list.h"

#include <algorithm>

#include "base/find.h"
#include "desktop/api/paging.h"
#include "desktop/api/session.h"
#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::stream {

ChannelList::ChannelList(const StreamApi& api, api::PushClient& push, api::Session& session,
                         std::chrono::milliseconds reload_delay)
    : api_(api), session_(session), events_(push, api.organisation_id()) {
    // Without an organisation nothing is connected and reload() returns at once, so loaded() stays
    // false.
    if (api.organisation_id().isEmpty()) return;

    reload_timer_.setInterval(reload_delay);
    connect_single_shot(reload_timer_, this, &ChannelList::reload);
    connect(&session, &api::Session::changed, this, &ChannelList::load_me);
    connect(&events_, &api::LiveEvents::resumed, this, &ChannelList::reload);
    connect(&events_, &api::LiveEvents::received, this, [this](const QString& type) {
        // start() begins a running interval anew, so a burst of events leads to one reload after
        // the last of them.
        if (api::changes_a_channel(type)) reload_timer_.start();
    });
}

void ChannelList::reload() {
    if (api_.organisation_id().isEmpty()) return;
    load_me();
    if (std::exchange(loading_, true)) {
        reload_pending_ = true;
        return;
    }
    api::while_alive(this, api_.list_channels(),
                     [this, generation = generation_](const Answer<std::vector<Channel>>& answer) {
                         // A stale answer is dropped, yet it must still end the read and let the
                         // pending one go. If a read goes out at generation 4 and a change makes
                         // it 5, reload() only marks a further read; the answer for 4 is ignored
                         // and the next read carries 5. loading_ is cleared first, or that
                         // reload() would merely mark itself pending again.
                         if (generation == generation_) on_channels(answer);
                         loading_ = false;
                         if (std::exchange(reload_pending_, false)) reload();
                     });
}

void ChannelList::reload_after_change() {
    ++generation_;
    reload();
}

// The pointer leads into channels_ and must not be kept across a reload, which replaces them.
const Channel* ChannelList::find(const QString& id) const {
    return find_by(channels_, &Channel::id, id);
}

const Channel* ChannelList::find_named(const QString& name) const {
    return find_by(channels_, &Channel::name, name);
}

QString ChannelList::in_use_text(const Channel& channel) const {
    const Channel::Uplink& uplink = channel.uplink_session;
    if (uplink.id.isEmpty()) return {};
    if (!is_own_session(channel)) {
        const QString& name = uplink.started_by.name;
        return QString("In use by %1").arg(name.isEmpty() ? "another Member" : name);
    }
    // The text is empty both while the lookup is out and after it failed. Only in the first case
    // is there an entry, which is how is_looking_up() tells them apart.
    const QString device = session_devices_.value(uplink.id);
    if (device.isEmpty() || device == session_.device_id()) return {};
    return "In use by you on another computer";
}

bool ChannelList::is_looking_up(const Channel& channel) const {
    const auto device = session_devices_.constFind(channel.uplink_session.id);
    return is_own_session(channel) && device != session_devices_.cend() && device->isEmpty();
}

void ChannelList::remember_device(const QString& uplink_session_id, const QString& device_id) {
    session_devices_.insert(uplink_session_id, device_id);
}

void ChannelList::load_me() {
    // Once known, the id is not asked for again; after a failure the next reload or session change
    // asks anew.
    if (!signed_in_user_id_.isEmpty()) return;
    api::while_alive(this, api_.my_user_id(), [this](const Answer<QString>& id) {
        if (!id) {
            qCInfo(log_stream, "get_me: %s", qUtf8Printable(id.error().code));
            return;
        }
        signed_in_user_id_ = *id;
        look_up_own_sessions();
        // Not `list_read`: the list in memory may be older than a session that has just begun.
        emit changed();
    });
}

void ChannelList::on_channels(const Answer<std::vector<Channel>>& answer) {
    // A failed read leaves the last good list and loaded_ as they were.
    if (!answer) {
        qCInfo(log_stream, "list_channels: %s", qUtf8Printable(answer.error().code));
        // A session needs its Channel in the list, so a list cut short is no list.
        load_error_ = answer.error().code == "too_many_pages"
                          ? QString("This organisation has more than %1 Channels, too many to list here.")
                                .arg(kit::format_count(api::most_items))
                          : kit::error_text(answer.error());
        emit changed();
        return;
    }
    load_error_.clear();
    channels_ = *answer;
    loaded_ = true;
    // Comes before the signals, so that listeners find is_looking_up() true instead of a Channel
    // that seems free.
    look_up_own_sessions();
    emit list_read();
    emit changed();
}

bool ChannelList::is_own_session(const Channel& channel) const {
    // Without the first test, a Channel with no session would match while the user is unknown,
    // both ids being empty.
    return !signed_in_user_id_.isEmpty() && channel.uplink_session.started_by.user_id == signed_in_user_id_;
}

void ChannelList::look_up_own_sessions() {
    for (const Channel& channel : channels_) {
        const QString id = channel.uplink_session.id;
        if (!is_own_session(channel) || session_devices_.contains(id)) continue;
        // The empty entry marks the lookup as out, so a list that arrives meanwhile doesn't ask
        // again. A device entered through remember_device() needs no lookup at all.
        remember_device(id, {});
        api::while_alive(this, api_.get_uplink_session(id), [this, id](const Answer<UplinkSession>& session) {
            if (session) {
                remember_device(id, session->device_id);
            } else {
                session_devices_.remove(id);  // The next list asks again.
            }
            emit changed();
        });
    }
}

}  // namespace halvorune::desktop::stream
