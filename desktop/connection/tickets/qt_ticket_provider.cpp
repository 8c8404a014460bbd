#include "desktop/connection/tickets/qt_ticket_provider.h"

namespace halvorune::desktop::api {

QtTicketProvider::QtTicketProvider(ApiClient& client, Session& session, PushClient& push,
                                   const QString& organisation_id, const TicketOptions& options)
    : context_{client, session, push, organisation_id, options} {}

QtTicketProvider::~QtTicketProvider() {
    for (const auto& [stream, keeper] : keepers_) keeper->retire();
}

void QtTicketProvider::fetch(const media::StreamRef& stream, Callback done) {
    hand_over([this, stream, done = std::move(done)] { keeper_of(stream).fetch(done); });
}

Subscription QtTicketProvider::on_update(const media::StreamRef& stream, Callback listener) {
    const auto shared = std::make_shared<TicketListener>(std::move(listener));
    hand_over([this, stream, shared] {
        if (!shared->has_ended()) keeper_of(stream).add_listener(shared);
    });
    return Subscription([shared] { shared->end(); });
}

void QtTicketProvider::hand_over(std::function<void()> task) {
    {
        const std::lock_guard lock(tasks_mutex_);
        tasks_.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "run_posted", Qt::QueuedConnection);
}

void QtTicketProvider::run_posted() {
    std::unique_lock lock(tasks_mutex_);
    const std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
}

TicketKeeper& QtTicketProvider::keeper_of(const media::StreamRef& stream) {
    if (const auto found = keepers_.find(stream); found != keepers_.end()) return *found->second;

    auto* keeper = new TicketKeeper(context_, stream, this);
    connect(keeper, &TicketKeeper::device_refused, this, &QtTicketProvider::device_refused);
    connect(keeper, &TicketKeeper::ticket_issued, this,
            [this, stream](const media::TicketBundle& bundle) { announce(stream, bundle); });
    connect(keeper, &TicketKeeper::abandoned, this, [this, stream, keeper] {
        keeper->disconnect(this);
        keeper->deleteLater();
        keepers_.erase(stream);
    });
    keepers_[stream] = keeper;
    return *keeper;
}

void QtTicketProvider::announce(const media::StreamRef& stream, const media::TicketBundle& bundle) {
    const bool stream_names_it = bundle.broadcast_id.empty() && stream.kind == media::StreamRef::Kind::viewer;
    const std::pair known(stream_names_it ? stream.id : bundle.broadcast_id, bundle.relay.id);
    if (std::exchange(announced_, known) == known) return;
    emit stream_known(QString::fromStdString(known.first), QString::fromStdString(known.second));
}

}  // namespace halvorune::desktop::api
