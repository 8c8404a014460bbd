#include "desktop/services/updates/velopack_installer.h"

#include <system_error>
#include <vector>

#include "base/background_thread.h"
#include "base/version_order.h"
#include "desktop/api/version.h"
#include "platform/velopack.h"

namespace halvorune::desktop::updates {
namespace {

using Outcome = UpdateInstaller::Outcome;
using enum UpdateInstallError::Kind;

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// The library's texts take two calls: the first, without a buffer, gives the length.
template <typename Read>
QString read_text(Read read) {
    QByteArray text(static_cast<qsizetype>(read(nullptr, 0)), '\0');
    read(text.data(), text.size());
    return QString::fromUtf8(text.constData());
}

UpdateInstallError library_error(UpdateInstallError::Kind kind) {
    return {kind, read_text(vpkc_get_last_error)};
}

// Null on failure. Each operation opens its own, so that no two threads share one.
Owned<vpkc_update_manager_t> open_library(const QUrl& base_url) {
    vpkc_update_manager_t* manager = nullptr;
    const bool opened =
        vpkc_new_update_manager(qUtf8Printable(base_url.toString()), nullptr, nullptr, &manager);
    return {opened ? manager : nullptr, vpkc_free_update_manager};
}

// The update feed may be published ahead of its packages. The library takes only versions that the
// program's own rule takes, and the wanted one was read on the UI thread, so they compare as they are.
Outcome refuse_older(const QString& offered_version, const std::optional<QString>& wanted_version) {
    if (!wanted_version ||
        !std::is_lt(compare_versions(offered_version.toStdString(), wanted_version->toStdString()))) {
        return std::nullopt;
    }
    return UpdateInstallError{
        not_found,
        QString("the package feed's newest is %1, below %2").arg(offered_version, *wanted_version)};
}

Outcome check_and_download_newest(const QUrl& base_url, const std::optional<QString>& wanted_version) {
    const auto manager = open_library(base_url);
    if (!manager) return library_error(not_installed);

    vpkc_update_info_t* found = nullptr;
    const vpkc_update_check_t status = vpkc_check_for_updates(manager.get(), &found);
    const Owned<vpkc_update_info_t> update(found, vpkc_free_update_info);
    if (status == UPDATE_ERROR) return library_error(download_failed);
    if (status != UPDATE_AVAILABLE)
        return UpdateInstallError{not_found, "the package feed has nothing newer"};
    if (!update || !update->TargetFullRelease) return library_error(download_failed);

    if (auto refusal = refuse_older(update->TargetFullRelease->Version, wanted_version)) return refusal;
    if (!vpkc_download_updates(manager.get(), update.get(), nullptr, nullptr))
        return library_error(download_failed);
    return std::nullopt;
}

// The worker has nobody above it to catch what the library throws.
Outcome download_newest(const QUrl& base_url, const std::optional<QString>& wanted_version) {
    try {
        return check_and_download_newest(base_url, wanted_version);
    } catch (const std::exception& error) {
        return UpdateInstallError{download_failed, error.what()};
    }
}

Outcome apply_downloaded(vpkc_update_manager_t* manager, const QStringList& restart_arguments, bool restart) {
    vpkc_asset_t* found = nullptr;
    const bool is_pending = vpkc_update_pending_restart(manager, &found);
    const Owned<vpkc_asset_t> release(found, vpkc_free_asset);
    if (!is_pending || !release) return UpdateInstallError{apply_failed, "no downloaded update to apply"};

    QByteArrayList texts;
    std::vector<char*> arguments;
    for (const QString& argument : restart_arguments)
        arguments.push_back(texts.emplace_back(argument.toUtf8()).data());
    if (!vpkc_wait_exit_then_apply_updates(manager, release.get(), /*silent=*/true, restart, arguments.data(),
                                           arguments.size())) {
        return library_error(apply_failed);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> installed_version(const QUrl& base_url) {
    const auto manager = open_library(base_url);
    if (!manager) return std::nullopt;
    try {
        const QString version = read_text(std::bind_front(vpkc_get_current_version, manager.get()));
        return version.isEmpty() ? std::nullopt : std::optional(version);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

VelopackInstaller::VelopackInstaller(QUrl base_url, QStringList restart_arguments, bool restart)
    : base_url_(std::move(base_url)), restart_arguments_(std::move(restart_arguments)), restart_(restart) {}

void VelopackInstaller::check_and_download(const QString& wanted_version,
                                           std::function<void(const Outcome&)> done) {
    const auto deliver = [poster = dispatcher_.poster(), done = std::move(done)](const Outcome& outcome) {
        poster.post_task([done, outcome] { done(outcome); });
    };
    const auto wanted = api::parse_version(wanted_version);
    try {
        run_in_background([deliver, base_url = base_url_,
                           wanted = wanted ? std::optional(wanted->to_string()) : std::nullopt] {
            deliver(download_newest(base_url, wanted));
        });
    } catch (const std::system_error& error) {
        deliver(UpdateInstallError{download_failed, error.what()});
    }
}

Outcome VelopackInstaller::apply() {
    const auto manager = open_library(base_url_);
    if (!manager) return library_error(not_installed);
    try {
        return apply_downloaded(manager.get(), restart_arguments_, restart_);
    } catch (const std::exception& error) {
        return UpdateInstallError{apply_failed, error.what()};
    }
}

}  // namespace halvorune::desktop::updates
