#include "desktop/api/version.h"

#include <QRegularExpression>

#include "base/version_order.h"

namespace halvorune::desktop::api {
namespace {

QRegularExpression version_grammar() {
    const QString number = R"((0|[1-9]\d*))";
    const QString identifier = R"((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))";
    const QString metadata = R"(\+[0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*)";
    const QString version = R"(v?%1\.%1\.%1(?:-(%2(?:\.%2)*))?(?:%3)?)";
    return QRegularExpression(QRegularExpression::anchoredPattern(version.arg(number, identifier, metadata)));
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
    static const QRegularExpression grammar = version_grammar();
    const QRegularExpressionMatch match = grammar.match(text);

    bool valid = match.hasMatch();
    const auto number = [&](int group) { return valid ? match.captured(group).toUInt(&valid) : 0; };
    const Version version{number(1), number(2), number(3), match.captured(4)};
    return valid ? std::optional(version) : std::nullopt;
}

}  // namespace halvorune::desktop::api
