#include "desktop/screens/control/run_sheet/run_sheets.h"

#include <QDateTime>

#include "desktop/api/api_client.h"
#include "desktop/api/typed_result.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/screens/control/run_sheet/run_sheet_dialog.h"
#include "desktop/screens/control/tile/tile_board.h"

namespace halvorune::desktop::control {

namespace {

// The service takes a title off the run sheet, or puts one back, at each of these changes.
bool has_moved_on(const ChannelInfo& before, const ChannelInfo& now) {
    return before.state != now.state || before.broadcast_id != now.broadcast_id ||
           before.up_next_title != now.up_next_title;
}

// The service lists the newest first.
QStringList titles_oldest_first(const QJsonValue& broadcasts) {
    QStringList titles;
    for (const QJsonValue broadcast : broadcasts["items"].toArray()) {
        if (const QString title = broadcast["title"].toString(); !title.isEmpty()) titles.prepend(title);
    }
    return titles;
}

}  // namespace

std::optional<QStringList> read_run_sheet(const QJsonValue& json) {
    if (!json["titles"].isArray()) return std::nullopt;
    QStringList titles;
    for (const QJsonValue title : json["titles"].toArray()) {
        if (!title.isString()) return std::nullopt;
        titles.append(title.toString());
    }
    return titles;
}

RunSheets::~RunSheets() {
    delete dialog_.data();
}

void RunSheets::set_channels(const Channels& channels) {
    const Channels earlier = std::exchange(channels_, channels);
    const QSet<QString> queued = std::exchange(reloads_, {});
    sheets_.removeIf([&](const auto& sheet) { return !find_channel(channels, sheet.key()); });
    // A tile still to come reads its run sheet when it is made.
    for (const ChannelInfo& channel : channels) {
        if (!tiles_.find(channel.id)) continue;
        const ChannelInfo* before = find_channel(earlier, channel.id);
        if (!before || has_moved_on(*before, channel) || queued.contains(channel.id))
            load_run_sheet(channel.id);
    }
}

void RunSheets::tile_made(const QString& channel_id) {
    reloads_.remove(channel_id);
    load_run_sheet(channel_id);
}

void RunSheets::open_run_sheet(const ChannelInfo& channel) {
    if (dialog_) return dialog_->raise();
    auto* dialog = new RunSheetDialog(channel, screen_);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RunSheetDialog::submitted, this, [this, dialog] { set_run_sheet(dialog); });
    fill_titles(dialog);
    dialog->open();
    fill_done(dialog);
}

QFuture<api::Result<QStringList>> RunSheets::fetch(const QString& channel_id) const {
    return api::read_as(
        room_.app.api.call("get_run_sheet", room_.with_organisation("channel_id", channel_id), {}),
        read_run_sheet, "run sheet");
}

void RunSheets::load_run_sheet(const QString& channel_id) {
    const int version = ++versions_[channel_id];
    api::while_alive(this, fetch(channel_id),
                     [this, channel_id, version](const api::Result<QStringList>& titles) {
                         if (version != versions_.value(channel_id)) return;
                         if (titles) return store(channel_id, *titles);
                         if (api::is_retryable(api::RetryKind::no_answer_or_busy, titles.error()))
                             queue_reload(channel_id);
                     });
}

void RunSheets::store(const QString& channel_id, const QStringList& titles) {
    if (!find_channel(channels_, channel_id)) return;
    sheets_.insert(channel_id, titles);
    emit changed(channel_id, titles);
}

void RunSheets::fill_titles(RunSheetDialog* dialog) {
    const QString id = dialog->channel_id();
    if (sheets_.contains(id)) return dialog->set_titles(sheets_[id]);
    api::while_alive(dialog, fetch(id), [this, dialog, id](const api::Result<QStringList>& titles) {
        if (!titles && titles.error().status != api::http_status::not_found) {
            dialog->show_error(kit::error_text(titles.error()));
            return room_.report_forbidden(titles.error());
        }
        const QStringList read = titles ? *titles : QStringList();
        store(id, read);
        dialog->set_titles(read);
    });
}

void RunSheets::fill_done(RunSheetDialog* dialog) const {
    QJsonObject params = room_.with_organisation("channel_id", dialog->channel_id());
    params["state"] = "ended";
    params["from"] = QDate::currentDate().startOfDay().toUTC().toString(Qt::ISODateWithMs);
    api::call_api(room_.app.api, dialog, "list_broadcasts", params, [dialog](const api::ApiResult& result) {
        if (!result.error) dialog->set_done(titles_oldest_first(result.value));
    });
}

void RunSheets::set_run_sheet(RunSheetDialog* dialog) {
    const QString id = dialog->channel_id();
    const auto on_answer = [this, dialog, id](const api::ApiResult& result) {
        dialog->set_busy(false);
        if (result.error) {
            dialog->show_error(kit::error_text(*result.error));
            return room_.report_forbidden(*result.error);
        }
        ++versions_[id];
        if (const auto titles = read_run_sheet(result.value)) store(id, *titles);
        dialog->accept();
        emit saved();
    };
    dialog->show_error({});
    dialog->set_busy(true, "Saving…");
    api::call_api(room_.app.api, dialog, "set_run_sheet", room_.with_organisation("channel_id", id),
                  {{"titles", QJsonArray::fromStringList(dialog->titles())}}, on_answer);
}

}  // namespace halvorune::desktop::control
