#include "desktop/screens/viewers/search.h"

#include <QSet>

#include <algorithm>
#include <iterator>

#include "base/find.h"

namespace halvorune::desktop::viewers {

namespace {

bool all_digits(const QString& text) {
    return !text.isEmpty() && std::ranges::all_of(text, [](QChar character) { return character.isDigit(); });
}

void insert_in_order(Viewers& viewers, const Viewer& viewer) {
    viewers.insert(std::ranges::upper_bound(viewers, viewer.email, {}, &Viewer::email), viewer);
}

}  // namespace

Query read_query(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {};
    if (const QString digits = QString(text).remove(' '); all_digits(digits))
        return {Query::Kind::code, digits};
    return {Query::Kind::email, text.toLower()};
}

Viewers matching(const Viewers& viewers, const Query& query) {
    Viewers found;
    std::ranges::copy_if(viewers, std::back_inserter(found), [&query](const Viewer& viewer) {
        return query.kind == Query::Kind::code ? viewer.watermark_code.contains(query.text)
                                               : query.text.isEmpty() || viewer.email.startsWith(query.text);
    });
    return found;
}

void upsert(Viewers& viewers, const Viewer& viewer) {
    if (Viewer* known = find_by_id(viewers, viewer.id)) {
        *known = viewer;
    } else {
        insert_in_order(viewers, viewer);
    }
}

Viewers joined(Viewers viewers, const Viewers& found) {
    QSet<QString> known;
    for (const Viewer& viewer : viewers) known.insert(viewer.id);
    for (const Viewer& viewer : found) {
        if (!known.contains(viewer.id)) insert_in_order(viewers, viewer);
    }
    return viewers;
}

}  // namespace halvorune::desktop::viewers
