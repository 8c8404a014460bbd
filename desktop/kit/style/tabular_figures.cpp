#include "desktop/kit/style/tabular_figures.h"

#include <QFile>
#include <QFontDatabase>
#include <QtEndian>

#include <map>

namespace halvorune::desktop::kit {

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

void prepare_tabular_figures(const QString&, int) {}

void use_tabular_figures(QFont& font, int) {
    font.setFeature("tnum", 1);
}

#else

namespace {

// The names are equally long, so that no offset in the file moves.
constexpr char family[] = "Geist";
constexpr char twin_family[] = "Gtnum";
static_assert(sizeof(family) == sizeof(twin_family));

QByteArray utf16_big_endian(QByteArrayView ascii) {
    QByteArray wide;
    for (const char letter : ascii) wide.append('\0').append(letter);
    return wide;
}

void replace_in_table(QByteArray& file, QByteArrayView tag, QByteArrayView before, QByteArrayView after) {
    // The file opens with a header that counts the tables, and a record for each.
    constexpr qsizetype header_size = 12, count_at = 4;
    constexpr qsizetype record_size = 16, offset_at = 8, length_at = 12;
    if (file.size() < header_size) return;
    const qsizetype records_end =
        header_size + record_size * qFromBigEndian<quint16>(file.constData() + count_at);
    if (file.size() < records_end) return;
    for (qsizetype record = header_size; record < records_end; record += record_size) {
        if (file.mid(record, tag.size()) != tag) continue;
        const qsizetype offset = qFromBigEndian<quint32>(file.constData() + record + offset_at);
        const qsizetype length = qFromBigEndian<quint32>(file.constData() + record + length_at);
        file.replace(offset, length, file.mid(offset, length).replace(before, after));
    }
}

// The family under which the system registered each twin, by weight: Windows names a face of another
// weight after it ("Gtnum Medium").
std::map<int, QString>& twin_faces() {
    static std::map<int, QString> faces;
    return faces;
}

}  // namespace

void prepare_tabular_figures(const QString& font_file, int weight) {
    QFile source(font_file);
    if (!source.open(QIODevice::ReadOnly)) return;
    QByteArray twin = source.readAll();
    // "rclt" (required contextual alternates) is applied to all text, even with letter spacing.
    replace_in_table(twin, "GSUB", "tnum", "rclt");
    replace_in_table(twin, "name", family, twin_family);
    replace_in_table(twin, "name", utf16_big_endian(family), utf16_big_endian(twin_family));
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(twin));
    if (!families.isEmpty()) twin_faces()[weight] = families.first();
}

void use_tabular_figures(QFont& font, int weight) {
    const auto face = twin_faces().find(weight);
    font.setFamilies(QStringList(face == twin_faces().end() ? QString(twin_family) : face->second) +
                     font.families());
}

#endif

}  // namespace halvorune::desktop::kit
