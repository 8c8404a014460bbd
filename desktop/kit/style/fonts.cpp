#include "desktop/kit/style/fonts.h"

#include <QFontDatabase>

#include <algorithm>

#include "desktop/core/log_categories.h"
#include "desktop/kit/style/tabular_figures.h"

// Qt's macro works only in the global namespace.
static void link_font_resources() {
    Q_INIT_RESOURCE(fonts);
}

namespace halvorune::desktop::kit {

namespace {

bool load_font(const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qCWarning(log_kit, "can't load the bundled font %s; text falls back to the platform's font",
                  qUtf8Printable(path));
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.contains("Geist")) {
        prepare_tabular_figures(path);
    } else if (!families.contains("Geist Mono")) {
        qCWarning(log_kit, "the bundled font %s is %s, not Geist", qUtf8Printable(path),
                  qUtf8Printable(families.join(", ")));
        return false;
    }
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
    QFont result;
    result.setFamilies(style.mono ? mono : sans);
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
    for (const char* name : {"Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold",
                             "GeistMono-Regular", "GeistMono-Medium", "GeistMono-SemiBold"}) {
        files.append(QString(":/halvorune/fonts/%1.ttf").arg(name));
    }
    return files;
}

bool load_fonts() {
    link_font_resources();
    bool all_loaded = true;
    for (const QString& path : font_files()) all_loaded &= load_font(path);
    return all_loaded;
}

}  // namespace halvorune::desktop::kit
