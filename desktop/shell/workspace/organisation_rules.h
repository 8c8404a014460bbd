// Which organisation a member starts in.
#pragma once

#include <QStringList>

#include <optional>

#include "desktop/shell/account/account.h"

namespace halvorune::desktop::shell {

std::optional<Organisation> find_organisation(const QList<Organisation>& organisations, const QString& id);

// The first of `preferred` that the member has; else the one in which the member can do most.
QString choose_organisation(const QList<Organisation>& organisations, const QStringList& preferred);

// The organisation that the member last switched to. Without a profile nothing is kept.
QString remembered_organisation(const QString& profile);
void remember_organisation(const QString& profile, const QString& id);

}  // namespace halvorune::desktop::shell
