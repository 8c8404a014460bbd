/*
 * Gathers the program's state into one JSON object and saves it whenever the timer fires. Fixed
 * members live in a base object that the setters change; screens add theirs through section
 * handles, which find their entry in a shared registry by key. The file owns the registry and the
 * handles hold only weak references, so either may go first. Each write builds the document afresh
 * from the base, then the sections' values, then the tiles their providers return.
 */
#include "desktop/services/status_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <map>
#include <utility>
#include <vector>

#include "desktop/core/profile.h"

namespace halvorune::desktop {
namespace {

// These keys are also the names that sections may not use, so a member added here becomes reserved
// as well. Null values keep a key in the file while nothing is known.
QJsonObject built_in_members() {
    return {{"v", 1},
            {"pid", QCoreApplication::applicationPid()},
            {"signed_in_as", QJsonValue()},
            {"organisation_id", QJsonValue()},
            {"role", QJsonValue()},
            {"screen", QJsonValue()},
            {"push_connected", false},
            {"sender", QJsonValue()},
            {"tiles", QJsonArray()}};
}

// Texts from the service may be of any length; an outside tool needs no more than a line of each.
QJsonValue bounded(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String: {
            const QString text = value.toString();
            if (text.size() <= StatusFile::most_text_chars) return value;
            // A text of 1200 characters keeps 999 and gains the ellipsis, which makes 1000. If the
            // 999th is the first half of a surrogate pair, it goes too, since half a pair is not
            // valid text.
            qsizetype kept = StatusFile::most_text_chars - 1;
            if (text[kept - 1].isHighSurrogate()) --kept;
            return text.first(kept) + u'…';
        }
        case QJsonValue::Array: {
            QJsonArray array = value.toArray();
            for (QJsonValueRef element : array) element = bounded(element);
            return array;
        }
        case QJsonValue::Object: {
            QJsonObject object = value.toObject();
            // Assigning through the reference changes the local copy in place. Only values are
            // cut, not the member names.
            for (QJsonValueRef member : object) member = bounded(member);
            return object;
        }
        default: return value;
    }
}

bool is_built_in(const QString& name) {
    static const QStringList names = built_in_members().keys();
    return names.contains(name);
}

}  // namespace

struct StatusSection::Entry {
    // Without a value the section's name is left out of the file, whereas a stored null is shown
    // as null.
    std::optional<QJsonValue> value;
    std::vector<TileProvider> providers;
};

struct StatusSection::Registry {
    // Sorted by name and then number, so that document() meets the later of two namesakes last and
    // its value replaces the earlier one.
    std::map<std::pair<QString, std::uint64_t>, Entry> entries;
    std::uint64_t next_id = 1;
};

StatusSection::StatusSection(StatusSection&& other) noexcept
    : registry_(std::move(other.registry_)), key_(std::exchange(other.key_, {})) {}

StatusSection& StatusSection::operator=(StatusSection&& other) noexcept {
    if (this != &other) {
        // The old entry has to leave the registry before its key is overwritten, or nothing could
        // remove it any more. Moving a handle to itself must not get here, as it would erase its
        // own entry.
        reset();
        registry_ = std::move(other.registry_);
        key_ = std::exchange(other.key_, {});
    }
    return *this;
}

// The registry stays alive meanwhile: the file that owns it is on this thread too.
StatusSection::Entry* StatusSection::entry() const {
    const auto registry = registry_.lock();
    if (!registry) return nullptr;
    const auto found = registry->entries.find(key_);
    return found == registry->entries.end() ? nullptr : &found->second;
}

bool StatusSection::set(const QJsonValue& value) {
    // A section with an empty name can hold no value, but its providers still work.
    if (!entry() || key_.first.isEmpty() || is_built_in(key_.first)) return false;
    entry()->value = bounded(value);
    return true;
}

void StatusSection::clear() {
    if (entry()) entry()->value.reset();
}

void StatusSection::add_provider(TileProvider provider) {
    // An empty function is turned away here because document() calls each provider unchecked, and
    // that would throw.
    if (entry() && provider) entry()->providers.push_back(std::move(provider));
}

void StatusSection::reset() {
    if (const auto registry = registry_.lock()) registry->entries.erase(key_);
    registry_.reset();
    key_ = {};
}

StatusFile::StatusFile(QString path, std::chrono::milliseconds interval)
    : path_(std::move(path)),
      base_(built_in_members()),
      registry_(std::make_shared<StatusSection::Registry>()) {
    timer_.setInterval(interval);
    timer_.callOnTimeout([this] { write(); });
}

void StatusFile::start() {
    if (timer_.isActive()) return;
    // The first write doesn't wait for the timer, so the file is there at once.
    write();
    timer_.start();
}

bool StatusFile::write() const {
    if (path_.isEmpty()) return false;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // A reader that holds the file makes Windows refuse its replacement; the next write comes within a
    // second, and the window must not wait on the reader.
    constexpr auto patience = std::chrono::milliseconds(200);
    return save_file_within(patience, path_, QJsonDocument(document()).toJson());
}

QJsonObject StatusFile::document() const {
    QJsonObject document = base_;
    QJsonArray tiles = base_.value("tiles").toArray();
    for (const auto& [key, entry] : registry_->entries) {
        if (entry.value) document.insert(key.first, *entry.value);
        for (const auto& provider : entry.providers) {
            // Providers run while this entry's list is being walked, so one must not reset its own
            // section or add a provider to it.
            for (const QJsonValue tile : provider()) tiles.append(bounded(tile));
        }
    }
    document.insert("tiles", tiles);
    return document;
}

StatusSection StatusFile::section(const QString& name) {
    StatusSection section;
    section.registry_ = registry_;
    section.key_ = {name, registry_->next_id++};
    // The entry exists from now on, even with no value, which is what is_registered() reports.
    // Numbers are not reused, so namesakes keep separate entries.
    registry_->entries.try_emplace(section.key_);
    return section;
}

void StatusFile::set_text(const char* key, const QString& text) {
    // An empty text becomes null, so the member stays in the file.
    base_.insert(key, text.isEmpty() ? QJsonValue() : bounded(text));
}

void StatusFile::set_signed_in_as(const QString& who) {
    set_text("signed_in_as", who);
}

void StatusFile::set_organisation_id(const QString& id) {
    set_text("organisation_id", id);
}

void StatusFile::set_role(std::optional<api::Role> role) {
    set_text("role", role ? api::role_name(*role) : QString());
}

void StatusFile::set_screen(const QString& screen) {
    set_text("screen", screen);
}

void StatusFile::set_push_connected(bool connected) {
    base_.insert("push_connected", connected);
}

void StatusFile::set_sender(const QJsonValue& sender) {
    base_.insert("sender", bounded(sender));
}

void StatusFile::set_tiles(const QJsonArray& tiles) {
    base_.insert("tiles", bounded(tiles));
}

}  // namespace halvorune::desktop
