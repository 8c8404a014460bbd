// The install marker's reader, which the setup and the launcher use without Qt, against Qt's reader of the
// same bytes: what it takes, Qt takes too and reads the same way, and a marker that it reads names the same
// release for both.
#include "platform/updater/install_marker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

#include "platform/updater/json.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::platform::updater {
namespace {

QString qt_text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

bool same(const JsonValue& ours, const QJsonValue& qt) {
    switch (ours.kind()) {
        case JsonValue::Kind::null: return qt.isNull();
        case JsonValue::Kind::boolean: return qt.isBool() && qt.toBool() == ours.boolean();
        case JsonValue::Kind::number: return qt.isDouble() && qt.toDouble() == ours.number();
        case JsonValue::Kind::string: return qt.isString() && qt.toString() == qt_text(ours.text());
        case JsonValue::Kind::array: {
            const QJsonArray items = qt.toArray();
            if (!qt.isArray() || items.size() != static_cast<qsizetype>(ours.items().size())) return false;
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!same(ours.items()[static_cast<std::size_t>(i)], items[i])) return false;
            }
            return true;
        }
        case JsonValue::Kind::object: {
            const QJsonObject members = qt.toObject();
            std::set<std::string> names;
            for (const auto& [name, value] : ours.members()) names.insert(name);
            if (!qt.isObject() || members.size() != static_cast<qsizetype>(names.size())) return false;
            for (const std::string& name : names) {
                if (!same(*ours.find(name), members[qt_text(name)])) return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = test::bytes_of(data, size);
    // Qt's reader drops a byte order mark that begins a text, name or value, where RFC 8259 keeps it.
    if (bytes.contains("\"\xEF\xBB\xBF")) return 0;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::optional<JsonValue> ours = parse_json(text);
    // Qt reads only objects and arrays as documents.
    if (ours && (ours->is(JsonValue::Kind::object) || ours->is(JsonValue::Kind::array))) {
        QJsonParseError error;
        const QJsonDocument qt = QJsonDocument::fromJson(bytes, &error);
        test::require(error.error == QJsonParseError::NoError);
        test::require(same(*ours, qt.isObject() ? QJsonValue(qt.object()) : QJsonValue(qt.array())));
    }
    if (const std::optional<ReleaseMarker> marker = parse_install_marker(text)) {
        const QJsonObject qt = QJsonDocument::fromJson(bytes).object();
        test::require(!marker->version.empty() && qt_text(marker->version) == qt["version"].toString());
        test::require(qt_text(marker->program) == qt["program"].toString());
        test::require(qt_text(marker->id) == qt["id"].toString());
    }
    return 0;
}

}  // namespace halvorune::platform::updater
