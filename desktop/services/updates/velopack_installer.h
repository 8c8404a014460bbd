// The installer over the updater library. A download has a thread of its own, for which nobody waits.
#pragma once

#include <QStringList>
#include <QUrl>

#include "desktop/services/ui_dispatcher.h"
#include "desktop/services/updates/update_installer.h"

namespace halvorune::desktop::updates {

// Nothing for a copy that the library did not install.
std::optional<QString> installed_version(const QUrl& base_url);

class VelopackInstaller final : public UpdateInstaller {
public:
    // `base_url` is where the packages lie, not the feed's document.
    VelopackInstaller(QUrl base_url, QStringList restart_arguments, bool restart);

    void check_and_download(const QString& wanted_version, std::function<void(const Outcome&)> done) override;
    Outcome apply() override;

private:
    const QUrl base_url_;
    const QStringList restart_arguments_;
    const bool restart_;
    UiDispatcher dispatcher_;
};

}  // namespace halvorune::desktop::updates
