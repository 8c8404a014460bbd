// Where the session keeps its one secret between runs. UI thread only.
#pragma once

#include <QString>

#include <map>
#include <optional>

namespace halvorune::desktop::api {

class Keychain {
public:
    virtual ~Keychain() = default;

    // Nothing also when the store can't be read.
    virtual std::optional<QString> read(const QString& key) = 0;

    // False when the store refused the secret.
    virtual bool write(const QString& key, const QString& secret) = 0;

    virtual void remove(const QString& key) = 0;
};

// Keeps its secrets for as long as it lives.
class MemoryKeychain : public Keychain {
public:
    std::optional<QString> read(const QString& key) override {
        const auto entry = entries_.find(key);
        return entry == entries_.end() ? std::nullopt : std::optional(entry->second);
    }

    bool write(const QString& key, const QString& secret) override {
        entries_[key] = secret;
        return true;
    }

    void remove(const QString& key) override { entries_.erase(key); }

private:
    std::map<QString, QString> entries_;
};

}  // namespace halvorune::desktop::api
