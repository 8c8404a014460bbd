// What every part of the control room works with: the shell's services, the organisation on show and the
// screen's options. UI thread only.
#pragma once

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <memory>

#include "desktop/api/api_error.h"
#include "desktop/api/role.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/shell/screen.h"
#include "media/present/presenter.h"

namespace halvorune::desktop::control {

using PresenterFactory = std::function<std::unique_ptr<media::Presenter>()>;

struct Options {
    kit::ConfirmFactory confirm = kit::confirm;  // Empty: nothing that must be asked about is done.
    std::function<void()> on_forbidden;
    PresenterFactory make_presenter;  // Empty: the media factory's.
    std::chrono::milliseconds tick_ms{250};
    std::chrono::milliseconds retry_first_ms{1000};
    std::chrono::milliseconds retry_max_ms{10'000};
    // The list of all Viewers may be long: a failed read of it waits longer before it is tried again.
    std::chrono::milliseconds directory_retry_first_ms{30'000};
    std::chrono::milliseconds directory_retry_max_ms{std::chrono::minutes(10)};
};

struct Room {
    Room(AppContext& context, Options given);

    // An operation's parameters: the organisation, and the key unless that is empty.
    QJsonObject with_organisation(const QString& key, const QString& value) const;
    // A refusal may mean that the member's role has changed.
    void report_forbidden(const api::ApiError& error) const;
    bool is_at_least(api::Role role) const;

    AppContext& app;
    Options options;
    const QString organisation_id;
};

}  // namespace halvorune::desktop::control
