// An update package's archive, as a hostile server may send it (its checksum is the server's too). Whatever
// it holds, nothing is written outside the release's folder, no link is left in it, and no name in it is one
// that Windows refuses or takes for another's in another letter case.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>

#include <set>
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
    std::set<QString> places;
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString path = room.relativeFilePath(entry.filePath());
        test::require(above.contains(path) || path == u"a/b/c/release" || path.startsWith(u"a/b/c/release/"));
        test::require(!entry.isSymLink() && (entry.isFile() || entry.isDir()));
        // As Windows compares names, for the ASCII letters at least.
        QString place = path;
        for (QChar& c : place) c = c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
        test::require(places.insert(place).second);
        test::require(std::ranges::none_of(entry.fileName(), [](QChar c) {
            return c.unicode() < 32 || QStringView(u"<>:\"|?*\\").contains(c);
        }));
    }
    QDir(room.filePath("a")).removeRecursively();
    return 0;
}

}  // namespace halvorune::platform::updater
