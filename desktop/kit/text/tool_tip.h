// Qt reads a tool tip as HTML, and opens the files that its <img> tags name. Text that others wrote
// (titles, names, device names, server messages) therefore goes through here.
#pragma once

#include <QString>

class QWidget;

namespace halvorune::desktop::kit {

// A tool tip that shows `text` literally. Text that Qt would not take for markup stays as it is.
QString plain_tool_tip(const QString& text);

void set_plain_tool_tip(QWidget* widget, const QString& text);

}  // namespace halvorune::desktop::kit
