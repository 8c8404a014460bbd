// Channels, their Notes and their run sheets.
#include "stage/api/on_air.h"
#include "stage/api/operations.h"
#include "stage/api/views.h"

namespace halvorune::stage {
namespace {

constexpr int max_name_length = 100;
constexpr int max_note_length = 140;
constexpr int max_run_sheet_titles = 200;

// Reads the new name and refuses one that another Channel of the same organisation has, whatever
// its case: with "Main" in use, "main" is taken. The channel being renamed is left out by its
// address, so it may change just the case of its own name. Null, for a new channel, leaves none
// out.
QString unused_name(const Call& call, const Channel* renamed) {
    QString name = call.line("name", max_name_length);
    const bool taken = call.store.channels.first([&](const Channel& other) {
        return &other != renamed && other.organisation_id == call.organisation_id() &&
               other.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (taken) throw Refusal::bad_field("name", "another Channel has that name");
    return name;
}

}  // namespace

HttpResponse list_channels(const Call& call) {
    const auto ours = [&](const Channel& channel) {
        return channel.organisation_id == call.organisation_id();
    };
    return call.page(call.store.channels.all(ours), channel_json);
}

HttpResponse get_channel(const Call& call) {
    return json_response(channel_json(call.store, call.channel()));
}

HttpResponse create_channel(const Call& call) {
    // The name is checked before add_channel is entered, so a refused name leaves no channel
    // behind.
    const Channel& channel = call.store.add_channel(call.organisation_id(), unused_name(call, nullptr));
    announce(call.service, channel, "channel.changed");
    return json_response(channel_json(call.store, channel), status::created);
}

HttpResponse rename_channel(const Call& call) {
    Channel& channel = call.channel();
    channel.name = unused_name(call, &channel);
    announce(call.service, channel, "channel.changed");
    return get_channel(call);
}

HttpResponse set_channel_note(const Call& call) {
    Channel& channel = call.channel();
    // An empty text is refused here, so a Note is taken away through clear_channel_note and not by
    // setting a blank one.
    channel.note = call.line("text", max_note_length);
    announce(call.service, channel, "note.set", {{"text", channel.note}});
    return get_channel(call);
}

HttpResponse clear_channel_note(const Call& call) {
    Channel& channel = call.channel();
    channel.note.clear();
    announce(call.service, channel, "note.cleared");
    return get_channel(call);
}

HttpResponse get_run_sheet(const Call& call) {
    // Lists the titles still waiting. The one that a running uplink has up next was taken off the
    // sheet and isn't among them.
    return json_response({{"titles", QJsonArray::fromStringList(call.channel().run_sheet)}});
}

HttpResponse set_run_sheet(const Call& call) {
    Channel& channel = call.channel();
    const QJsonArray given = call.body["titles"].toArray();
    // The type is tested apart from the size because toArray makes an empty list of anything else.
    // A real empty list is accepted, and clears the sheet.
    if (!call.body["titles"].isArray() || given.size() > max_run_sheet_titles) {
        throw Refusal::bad_field("titles",
                                 QString("give a list of at most %1 titles").arg(max_run_sheet_titles));
    }
    QStringList titles;
    for (const QJsonValue title : given) {
        // The number of titles accepted so far is also the index of this one, so a bad third title
        // is reported at "titles/2".
        titles += checked_line(title, QString("titles/%1").arg(titles.size()), max_title_length);
    }
    // Assigned only once all titles have passed, so a refusal leaves the old sheet whole. A title
    // that the uplink already holds as up next is not replaced.
    channel.run_sheet = titles;
    announce(call.service, channel, "channel.changed");
    return get_run_sheet(call);
}

}  // namespace halvorune::stage
