// The shell's one view of the member: who is signed in, and where they may work. UI thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>

#include <cstdint>

#include "desktop/api/role.h"

namespace halvorune::desktop::api {
class SignInService;
}

namespace halvorune::desktop::shell {

struct Organisation {
    QString id;
    QString name;
    api::Role role = api::Role::viewer;
    QString subtitle;          // In a platform admin's list only.
    bool deactivated = false;  // It has deactivated the member.
};

class Account : public QObject {
    Q_OBJECT

public:
    enum class SignInError : std::uint8_t { no_access, unreachable };
    enum class Ended : std::uint8_t { signed_out_elsewhere, expired };

    using QObject::QObject;

    virtual bool is_signed_in() const = 0;
    // Not signed in, but on the way there without the member's help.
    virtual bool is_loading() const = 0;
    virtual QString email() const = 0;
    virtual bool is_platform_admin() const = 0;
    virtual QList<Organisation> organisations() const = 0;
    virtual api::SignInService& sign_in_service() = 0;
    // The sign-in's cap: its end, however often it is renewed. Invalid when there is none.
    virtual QDateTime signed_in_until() const { return {}; }

    // May emit `changed` before it returns.
    virtual void sign_out() = 0;
    // Reads the member again; a difference arrives later as `changed`.
    virtual void refresh() = 0;

signals:
    void changed();
    void sign_in_failed(halvorune::desktop::shell::Account::SignInError error);
    // The service ended the sign-in of `email`.
    void session_ended(halvorune::desktop::shell::Account::Ended why, const QString& email);
};

}  // namespace halvorune::desktop::shell
