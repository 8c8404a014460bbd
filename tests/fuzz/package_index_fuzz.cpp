// The package index, "packages.json", as the update server sends it. Whatever it holds, the index is read
// or refused with the updater's own error, and the package chosen is named by a plain file and by a version
// that the program itself reads, no older than any other in the index.
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

#include "desktop/api/version.h"
#include "platform/updater/package.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::platform::updater {
namespace {

void check(const QByteArray& index) {
    std::optional<Package> newest;
    try {
        newest = newest_package(index);
    } catch (const std::runtime_error&) {
        return;
    }
    if (!newest) return;
    test::require(desktop::api::parse_version(newest->version).has_value());
    test::require(newest->file.endsWith(".tar") && !newest->file.contains('/') &&
                  !newest->file.contains('\\') && !newest->file.contains(':') &&
                  !newest->file.startsWith('.'));
    test::require(newest->size > 0 && newest->sha256.size() == 64);
    for (const QJsonValue entry : QJsonDocument::fromJson(index)["packages"].toArray())
        test::require(!is_newer(read_package(entry).version, newest->version));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = test::bytes_of(data, size);
    check(bytes);
    // As one entry's version and file, which reaches the checks of each at once; and as very long ones, which
    // a check that recurses takes the stack's depth for.
    const QList<QByteArray> texts = test::pieces_of(data, size, 2);
    for (const qsizetype times : {1, 40'000}) {
        const qsizetype each = std::max<qsizetype>(1, texts[0].size() + texts[1].size());
        const QJsonObject entry{{"version", QString::fromUtf8(texts[0].repeated(times / each + 1))},
                                {"file", QString::fromUtf8(texts[1].repeated(times / each + 1))},
                                {"size", 1},
                                {"sha256", QString(64, 'a')}};
        const Package other{.version = "0.3.0", .file = "a.tar", .size = 1, .sha256 = QString(64, 'b')};
        check(QJsonDocument(QJsonObject{{"packages", QJsonArray{entry, write_package(other)}}}).toJson());
    }
    return 0;
}

}  // namespace halvorune::platform::updater
