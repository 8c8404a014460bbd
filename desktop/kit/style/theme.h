// The dark look of everything that Qt draws itself: tool tips, scroll bars, dialogs, plain editors.
#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace halvorune::desktop::kit {

// Once, after `load_fonts` and before any window exists.
void apply_theme(QApplication& app);

QPalette theme_palette();
QString app_style_sheet();

}  // namespace halvorune::desktop::kit
