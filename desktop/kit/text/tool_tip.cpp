#include "desktop/kit/text/tool_tip.h"

#include <QTextDocument>
#include <QWidget>

#include "desktop/kit/text/format.h"

namespace halvorune::desktop::kit {

QString plain_tool_tip(const QString& whole) {
    const QString text = bounded_text(whole);
    if (!Qt::mightBeRichText(text)) return text;
    return QString("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void set_plain_tool_tip(QWidget* widget, const QString& text) {
    const QString tip = plain_tool_tip(text);
    if (tip != widget->toolTip()) widget->setToolTip(tip);
}

}  // namespace halvorune::desktop::kit
