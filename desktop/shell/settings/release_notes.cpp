/*
 * Splits the markdown into lines, keeps the release headings and the lines under App sections, and
 * returns the headings together, followed by the joined App text.
 */
#include "desktop/shell/settings/release_notes.h"

#include <QStringList>

namespace halvorune::desktop::shell {

QString app_release_notes(const QString& markdown) {
    QStringList headings;
    QStringList body;
    bool in_app = false;
    bool has_app = false;
    for (const QString& line : markdown.split('\n')) {
        if (line.startsWith("## ")) {
            headings.append(line);
            // A new release ends the section before it, so text ahead of its first "### " is
            // dropped.
            in_app = false;
        } else if (line.startsWith("### ")) {
            in_app = line.startsWith("### App");
            has_app = has_app || in_app;
        } else if (in_app) {
            body.append(line);
        }
    }
    if (!has_app) return markdown;

    while (!body.isEmpty() && body.first().trimmed().isEmpty()) body.removeFirst();
    while (!body.isEmpty() && body.last().trimmed().isEmpty()) body.removeLast();
    return headings.isEmpty() ? body.join('\n') : headings.join('\n') + "\n\n" + body.join('\n');
}

}  // namespace halvorune::desktop::shell
