// An update package's archive, as a hostile server may send it (its checksum is the server's too). Whatever
// it holds, nothing is written outside the release's folder and no link is left in it.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>

#include <stdexcept>

#include "platform/updater/package.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::platform::updater {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Deep in a folder that holds nothing else, so that a path that climbs out lands where it is seen.
    const QDir room(test::scratch().path());
    const QStringList above{"a", "a/b", "a/b/c"};
    const QString release = room.filePath("a/b/c/release");
    QBuffer archive;
    archive.setData(test::bytes_of(data, size));
    archive.open(QIODevice::ReadOnly);
    try {
        unpack(archive, release);
    } catch (const std::runtime_error&) {
    }

    QDirIterator entries(room.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString path = room.relativeFilePath(entry.filePath());
        test::require(above.contains(path) || path == u"a/b/c/release" || path.startsWith(u"a/b/c/release/"));
        test::require(!entry.isSymLink() && (entry.isFile() || entry.isDir()));
    }
    QDir(room.filePath("a")).removeRecursively();
    return 0;
}

}  // namespace halvorune::platform::updater
