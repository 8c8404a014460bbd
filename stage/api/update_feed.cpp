// The update server: a folder of files, read afresh for every request.
#include <QFile>
#include <QFileInfo>

#include "stage/api/operations.h"

namespace halvorune::stage {

HttpResponse get_update_file(const Call& call) {
    const QString name = call.param("file");
    // The canonical path has links and ".." resolved, and is empty when the folder doesn't exist.
    // Comparing with the slash included keeps a neighbour such as "feed-old" from passing as part
    // of "feed".
    const QString root = QFileInfo(call.service.options.feed_dir).canonicalFilePath();
    const QFileInfo found(root + '/' + name);
    const bool inside = !root.isEmpty() && found.isFile() && found.canonicalFilePath().startsWith(root + '/');

    QFile file(found.filePath());
    if (!inside || !file.open(QIODevice::ReadOnly)) throw Refusal::not_found("file " + name);
    return {.content_type = found.suffix() == "json" ? "application/json" : "application/octet-stream",
            .body = file.readAll()};
}

}  // namespace halvorune::stage
