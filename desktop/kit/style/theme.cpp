#include "desktop/kit/style/theme.h"

#include <QApplication>
#include <QStyleFactory>

#include <utility>

#include "desktop/kit/forms/text_field_look.h"
#include "desktop/kit/style/colours.h"
#include "desktop/kit/style/fonts.h"

namespace halvorune::desktop::kit {

void apply_theme(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QApplication::setPalette(theme_palette());
    QApplication::setFont(font({.px = 14}));
    app.setStyleSheet(app_style_sheet());
}

QPalette theme_palette() {
    constexpr std::pair<QPalette::ColorRole, ARGB> roles[] = {
        {QPalette::Window, colour::window},
        {QPalette::WindowText, colour::text},
        {QPalette::Base, colour::raised},
        {QPalette::AlternateBase, colour::surface},
        {QPalette::Text, colour::text},
        {QPalette::PlaceholderText, colour::muted},
        {QPalette::Button, colour::raised},
        {QPalette::ButtonText, colour::text},
        {QPalette::BrightText, colour::text},
        {QPalette::Highlight, colour::cyan_fill},
        {QPalette::HighlightedText, colour::text},
        {QPalette::Link, colour::cyan},
        {QPalette::LinkVisited, colour::cyan},
        {QPalette::ToolTipBase, colour::raised},
        {QPalette::ToolTipText, colour::text},
        {QPalette::Light, colour::border},
        {QPalette::Midlight, colour::line},
        {QPalette::Mid, colour::line},
        {QPalette::Dark, colour::sunken},
        {QPalette::Shadow, colour::ink},
    };
    QPalette palette;
    for (const auto& [role, argb] : roles) palette.setColor(role, to_qcolor(argb));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, to_qcolor(colour::muted));
    }
    return palette;
}

QString app_style_sheet() {
    return QString(R"(
QToolTip {
  background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 6px 8px;
}
QLineEdit {
  background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0 14px;
  selection-background-color: %4; selection-color: %2;
}
QLineEdit:focus { border-color: %5; }
QLineEdit:disabled { color: %6; }
QLineEdit[error="true"] { border-color: %7; }
QPushButton {
  background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0 16px;
  min-height: 36px;
}
QPushButton:hover { border-color: %6; }
QPushButton:disabled { color: %6; }
QPushButton[kind="primary"] { background: %5; color: %8; border: 0; font-weight: 700; }
QPushButton[kind="primary"]:hover { background: %9; }
QPushButton[kind="primary"]:disabled { background: %1; color: %6; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %3; border-radius: 5px; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: %3; border-radius: 5px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QMessageBox, QDialog { background: %10; }
)")
               .arg(css_colour(colour::raised), css_colour(colour::text), css_colour(colour::border),
                    css_colour(colour::cyan_fill), css_colour(colour::cyan), css_colour(colour::muted),
                    css_colour(colour::error), css_colour(colour::ink), css_colour(colour::cyan_text),
                    css_colour(colour::surface)) +
           text_field_rules();
}

}  // namespace halvorune::desktop::kit
