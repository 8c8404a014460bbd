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
