// What the program calls itself to every server that it asks: "Halvorune/VERSION (SYSTEM)". Firewalls in
// front of services commonly refuse a request that names no agent. Any thread.
#pragma once

#include <QByteArray>
#include <QSysInfo>

#include "base/build_info.h"

namespace halvorune::platform {

inline QByteArray user_agent() {
    static const QByteArray agent = [] {
        constexpr qsizetype most_system_bytes = 100;
        // A comment of a product may hold neither parentheses nor controls.
        QByteArray system;
        for (const char c : QSysInfo::prettyProductName().toUtf8()) {
            if (c >= ' ' && c <= '~' && c != '(' && c != ')' && c != '\\') system += c;
        }
        system = system.simplified().left(most_system_bytes);
        if (system.isEmpty()) system = QSysInfo::kernelType().toLatin1();
        return QByteArray("Halvorune/") + program_version + " (" + system + ")";
    }();
    return agent;
}

}  // namespace halvorune::platform
