// The crash handler's database as a store. It is opened on first use, and never created.
#pragma once

#include <memory>

#include "desktop/services/crashes/crash_store.h"
#include "platform/crash_database.h"

namespace halvorune::desktop::crash {

class CrashpadStore final : public CrashStore {
public:
    explicit CrashpadStore(QString folder) : folder_(std::move(folder)) {}

    std::vector<PendingCrash> pending() override;
    std::optional<CrashFiles> read(const QString& id) override;
    bool mark(const QString& id, const QString& sent_as) override;
    bool forget(const QString& id) override;

private:
    bool open();
    QString marker_path(const QString& id) const { return folder_ + "/halvorune-sent/" + id; }

    const QString folder_;
    std::unique_ptr<crashpad::CrashReportDatabase> database_;
};

}  // namespace halvorune::desktop::crash
