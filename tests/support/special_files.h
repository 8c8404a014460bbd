// Paths that name something other than a regular file, for readers that must refuse them: a pipe that
// nobody writes to, a device that never ends (where the system has one), and a folder.
#pragma once

#include <QDir>
#include <QStringList>

namespace halvorune::test {

// The pipe lasts as long as the process.
QStringList special_files(const QDir& folder);

}  // namespace halvorune::test
