#include <windows.h>

#include <QCoreApplication>

#include <stdexcept>

#include "tests/support/special_files.h"

namespace halvorune::test {

QStringList special_files(const QDir& folder) {
    static int count = 0;
    const QString pipe =
        QString("\\\\.\\pipe\\halvorune-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
    const HANDLE server = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.utf16()),
                                           PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) throw std::runtime_error("can't make a named pipe");
    return {pipe, folder.path()};  // Windows has no endless device; NUL ends at once.
}

}  // namespace halvorune::test
