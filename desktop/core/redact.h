// Log lines leave the machine, so credentials, addresses and keys are taken out of them first.
// Any thread may redact.
#pragma once

#include <QString>

#include <mutex>

namespace halvorune::desktop {

// The signed-in member, whose own address becomes the user id instead of a placeholder.
struct Identity {
    QString email;
    QString user_id;
};

// Longer texts are cut to this before they are redacted, and say so at their end: no line, whatever it
// holds, takes more than a few milliseconds.
inline constexpr qsizetype most_redacted_characters = 8 * 1024;

QString redact(QStringView text, const Identity& identity = {});

class Redactor {
public:
    void set_identity(Identity identity);
    QString redact(QStringView text) const;

private:
    mutable std::mutex mutex_;
    Identity identity_;
};

}  // namespace halvorune::desktop
