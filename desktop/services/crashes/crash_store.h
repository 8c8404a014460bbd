// The crash reports that wait on disk. One thread at a time may call a store. It logs nothing: a failure is
// an empty answer or false.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace halvorune::desktop {

struct PendingCrash {
    QString id;
    std::int64_t crashed_at = 0;  // Milliseconds since the Unix epoch.
    std::int64_t dump_bytes = 0;  // 0 when the dump is missing.
    QString sent_as;              // The service's id for the report, once its dump has been uploaded.
};

// An attachment past its bound is damaged, and left out.
struct CrashFiles {
    static constexpr qint64 most_log_bytes = 16 << 20;  // Twice what the log holds before it rotates.
    static constexpr qint64 most_context_bytes = 1 << 20;

    QByteArray dump;
    QByteArray log;
    QByteArray context;
};

class CrashStore {
public:
    virtual ~CrashStore() = default;

    // Oldest first.
    virtual std::vector<PendingCrash> pending() = 0;
    virtual std::optional<CrashFiles> read(const QString& id) = 0;
    virtual bool mark(const QString& id, const QString& sent_as) = 0;
    // Also true when the report was already gone.
    virtual bool forget(const QString& id) = 0;
};

}  // namespace halvorune::desktop
