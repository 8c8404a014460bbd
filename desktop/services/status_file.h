// A JSON file, rewritten at an interval, from which outside tools see what the program is doing.
// For the UI thread.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/api/role.h"

namespace halvorune::desktop {

// A screen's share of the file, which lasts as long as this handle. An empty handle, or one that has
// outlived the file, does nothing.
class StatusSection {
public:
    using TileProvider = std::function<QJsonArray()>;

    StatusSection() = default;
    StatusSection(StatusSection&& other) noexcept;
    StatusSection& operator=(StatusSection&& other) noexcept;
    ~StatusSection() { reset(); }

    // Shown under the section's name. False when nothing was stored, as under a built-in name.
    bool set(const QJsonValue& value);
    void clear();
    // Called at every write; its elements join the file's "tiles".
    void add_provider(TileProvider provider);
    void reset();
    bool is_registered() const { return entry() != nullptr; }

private:
    friend class StatusFile;
    struct Entry;
    struct Registry;

    Entry* entry() const;

    std::weak_ptr<Registry> registry_;
    std::pair<QString, std::uint64_t> key_;  // The name, then the order of registration; id 0 when empty.
};

class StatusFile {
public:
    // Each text that is put into the file is cut to this many characters, its last an ellipsis.
    static constexpr qsizetype most_text_chars = 1000;

    // With an empty path nothing is ever written.
    explicit StatusFile(QString path, std::chrono::milliseconds interval = std::chrono::seconds(1));

    const QString& path() const { return path_; }
    void start();
    bool write() const;
    QJsonObject document() const;

    // Of two sections with one name, the later one's value is shown.
    StatusSection section(const QString& name);

    void set_signed_in_as(const QString& who);
    void set_organisation_id(const QString& id);
    void set_role(std::optional<api::Role> role);
    void set_screen(const QString& screen);
    void set_push_connected(bool connected);
    void set_sender(const QJsonValue& sender);
    void set_tiles(const QJsonArray& tiles);

private:
    void set_text(const char* key, const QString& text);

    QString path_;
    QJsonObject base_;
    std::shared_ptr<StatusSection::Registry> registry_;
    QTimer timer_;
};

}  // namespace halvorune::desktop
