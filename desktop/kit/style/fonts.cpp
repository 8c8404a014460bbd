#include "desktop/kit/style/fonts.h"

#include <QFontDatabase>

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

struct BundledFace {
    const char* file;
    const char* family;
    int weight;
};

constexpr BundledFace bundled_faces[] = {
    {"Geist-Regular", "Geist", 400},           {"Geist-Medium", "Geist", 500},
    {"Geist-SemiBold", "Geist", 600},          {"Geist-Bold", "Geist", 700},
    {"GeistMono-Regular", "Geist Mono", 400},  {"GeistMono-Medium", "Geist Mono", 500},
    {"GeistMono-SemiBold", "Geist Mono", 600},
};

QString font_file(const BundledFace& face) {
    return QString(":/halvorune/fonts/%1.ttf").arg(face.file);
}

// The family under which the system registered each bundled face, by family and weight. Fontconfig names
// every weight "Geist"; Windows names a face of another weight after it too ("Geist Medium").
std::map<std::pair<QString, int>, QString>& registered_faces() {
    static std::map<std::pair<QString, int>, QString> faces;
    return faces;
}

QString registered_face(const QString& family, int weight) {
    const auto found = registered_faces().find({family, weight});
    return found == registered_faces().end() ? family : found->second;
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
    registered_faces()[{family, face.weight}] = *ours;
    if (!is_mono) prepare_tabular_figures(path, face.weight);
    return true;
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
    families.front() = registered_face(families.front(), style.weight);
    QFont result;
    result.setFamilies(families);
    result.setStyleHint(style.mono ? QFont::Monospace : QFont::SansSerif);
    result.setPixelSize(std::max(px, 1));
    result.setWeight(static_cast<QFont::Weight>(style.weight));
    if (style.letter_spacing != 0) result.setLetterSpacing(QFont::AbsoluteSpacing, px * style.letter_spacing);
    if (style.uppercase) result.setCapitalization(QFont::AllUppercase);
    if (style.tabular && !style.mono) use_tabular_figures(result);
    return result;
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
    return all_loaded;
}

}  // namespace halvorune::desktop::kit
