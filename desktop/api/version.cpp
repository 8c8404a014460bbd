#include "desktop/api/version.h"

#include <QStringList>

#include <algorithm>

#include "base/version_order.h"

namespace halvorune::desktop::api {
namespace {

// Dot-separated identifiers of digits, letters and hyphens.
bool is_build_metadata(const QString& text) {
    return std::ranges::all_of(text.split('.'), [](const QString& identifier) {
        return !identifier.isEmpty() && std::ranges::all_of(identifier, [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   c == u'-';
        });
    });
}

}  // namespace

int Version::compare(const Version& other) const {
    const auto order = compare_versions(to_string().toStdString(), other.to_string().toStdString());
    return std::is_gt(order) - std::is_lt(order);
}

QString Version::to_string() const {
    const QString numbers = QString("%1.%2.%3").arg(major).arg(minor).arg(patch);
    return pre_release.isEmpty() ? numbers : numbers + '-' + pre_release;
}

std::optional<Version> parse_version(const QString& text) {
    QString release = text.startsWith(u'v') ? text.sliced(1) : text;
    if (const qsizetype plus = release.indexOf(u'+'); plus >= 0) {
        if (!is_build_metadata(release.sliced(plus + 1))) return std::nullopt;
        release.truncate(plus);
    }
    // The updater's own rule, over ASCII: Latin-1 turns any other character into one that the rule refuses.
    if (!is_version(release.toLatin1().toStdString())) return std::nullopt;

    const qsizetype hyphen = release.indexOf(u'-');
    const QStringList numbers = release.first(hyphen < 0 ? release.size() : hyphen).split(u'.');
    return Version{numbers[0].toUInt(), numbers[1].toUInt(), numbers[2].toUInt(),
                   hyphen < 0 ? QString() : release.sliced(hyphen + 1)};
}

}  // namespace halvorune::desktop::api
