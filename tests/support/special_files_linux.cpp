#include <sys/stat.h>

#include <stdexcept>

#include "tests/support/special_files.h"

namespace halvorune::test {

QStringList special_files(const QDir& folder) {
    const QString fifo = folder.filePath("fifo");
    if (mkfifo(qPrintable(fifo), 0600) != 0) throw std::runtime_error("can't make a named pipe");
    return {fifo, "/dev/zero", folder.path()};
}

}  // namespace halvorune::test
