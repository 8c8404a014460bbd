#include "desktop/kit/style/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <map>
#include <utility>

#include "desktop/core/log_categories.h"
#include "desktop/kit/style/tabular_figures.h"

// Qt's macro works only in the global namespace.
static void link_font_resources() {
    Q_INIT_RESOURCE(fonts);
}

namespace halvorune::desktop::kit {

namespace {

struct Measured {
    TypeStyle style;
    QString text;

    bool operator==(const Measured&) const = default;
};

size_t qHash(const Measured& measured, size_t seed) {
    const TypeStyle& style = measured.style;
    return qHashMulti(seed, style.px, style.weight, style.letter_spacing, style.uppercase, style.tabular,
                      style.mono, measured.text);
}

struct BundledFace {
    const char* file;
    const char* family;
    int weight;
    const char* style;
};

constexpr BundledFace bundled_faces[] = {
    {"Geist-Regular", "Geist", 400, "Regular"},
    {"Geist-Medium", "Geist", 500, "Medium"},
    {"Geist-SemiBold", "Geist", 600, "SemiBold"},
    {"Geist-Bold", "Geist", 700, "Bold"},
    {"GeistMono-Regular", "Geist Mono", 400, "Regular"},
    {"GeistMono-Medium", "Geist Mono", 500, "Medium"},
    {"GeistMono-SemiBold", "Geist Mono", 600, "SemiBold"},
};

QString font_file(const BundledFace& face) {
    return QString(":/halvorune/fonts/%1.ttf").arg(face.file);
}

// How to ask the font database for one bundled face so that it draws that face itself.
struct FaceRequest {
    QString family;
    QString style;  // empty for a weight that no bundled file has
    int weight;
};

// Fontconfig names every weight "Geist". GDI keeps regular and bold in "Geist" and names each other face
// after its weight ("Geist SemiBold"), a family with one face that it takes for regular: asked for more,
// it draws that face emboldened, wider and heavier. So such a family is asked for at the regular weight,
// and every face by its style too, since GDI may otherwise embolden a lighter face of "Geist" for bold.
std::map<std::pair<QString, int>, FaceRequest>& registered_faces() {
    static std::map<std::pair<QString, int>, FaceRequest> faces;
    return faces;
}

FaceRequest registered_face(const QString& family, int weight) {
    const auto found = registered_faces().find({family, weight});
    return found == registered_faces().end() ? FaceRequest{family, {}, weight} : found->second;
}

bool load_font(const BundledFace& face) {
    const QString path = font_file(face);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qCWarning(log_kit, "can't load the bundled font %s; text falls back to the platform's font",
                  qUtf8Printable(path));
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const QString family(face.family);
    const bool is_mono = family.endsWith("Mono");
    const auto is_ours = [&](const QString& name) {
        return name.startsWith(family) && name.contains("Mono") == is_mono;
    };
    const auto ours = std::ranges::find_if(families, is_ours);
    if (ours == families.end()) {
        qCWarning(log_kit, "the bundled font %s is %s, not %s", qUtf8Printable(path),
                  qUtf8Printable(families.join(", ")), face.family);
        return false;
    }
    registered_faces()[{family, face.weight}] = {
        .family = *ours, .style = face.style, .weight = *ours == family ? face.weight : int(QFont::Normal)};
    if (!is_mono) prepare_tabular_figures(path, face.weight);
    return true;
}

// What the font database draws for each bundled weight, for the log: a system that synthesises a weight
// shows here as a family and style other than the file's own.
void log_resolved_faces() {
    for (const BundledFace& face : bundled_faces) {
        const QFontInfo resolved(
            font({.weight = face.weight, .mono = QByteArrayView(face.family).endsWith("Mono")}));
        qCInfo(log_kit, "weight %d of %s is drawn from %s, style %s, weight %d", face.weight, face.family,
               qUtf8Printable(resolved.family()), qUtf8Printable(resolved.styleName()), resolved.weight());
    }
}

}  // namespace

QFont font(const TypeStyle& style) {
    return font(style, style.px);
}

QFont font(const TypeStyle& style, int px) {
    static const QStringList sans{"Geist",  "Inter",     "Segoe UI",   "Noto Sans",
                                  "Ubuntu", "Cantarell", "DejaVu Sans"};
    static const QStringList mono{"Geist Mono", "JetBrains Mono",   "Cascadia Mono",
                                  "Consolas",   "DejaVu Sans Mono", "Noto Sans Mono"};
    QStringList families = style.mono ? mono : sans;
    const FaceRequest face = registered_face(families.front(), style.weight);
    families.front() = face.family;
    QFont result;
    result.setFamilies(families);
    result.setStyleHint(style.mono ? QFont::Monospace : QFont::SansSerif);
    result.setPixelSize(std::max(px, 1));
    result.setWeight(static_cast<QFont::Weight>(face.weight));
    if (!face.style.isEmpty()) result.setStyleName(face.style);
    if (style.letter_spacing != 0) result.setLetterSpacing(QFont::AbsoluteSpacing, px * style.letter_spacing);
    if (style.uppercase) result.setCapitalization(QFont::AllUppercase);
    if (style.tabular && !style.mono) use_tabular_figures(result, style.weight);
    return result;
}

qreal text_advance(const TypeStyle& style, const QString& text) {
    // Most texts of a long list are measured once or twice only.
    constexpr qsizetype most_remembered = 2048;
    static QHash<Measured, qreal> remembered;
    Measured key{style, text};
    if (const auto known = remembered.constFind(key); known != remembered.cend()) return *known;
    if (remembered.size() >= most_remembered) remembered.clear();
    const qreal advance = QFontMetricsF(font(style)).horizontalAdvance(text);
    remembered.insert(std::move(key), advance);
    return advance;
}

int text_width(const TypeStyle& style, const QString& text) {
    return qRound(text_advance(style, text));
}

QStringList font_files() {
    QStringList files;
    for (const BundledFace& face : bundled_faces) files.append(font_file(face));
    return files;
}

bool load_fonts() {
    link_font_resources();
    bool all_loaded = true;
    for (const BundledFace& face : bundled_faces) all_loaded &= load_font(face);
    log_resolved_faces();
    return all_loaded;
}

}  // namespace halvorune::desktop::kit
