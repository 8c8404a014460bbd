// Release notes cover the service as well as this program: "## " opens a release, "### " one of its sections.
#pragma once

#include <QString>

namespace halvorune::desktop::shell {

// The release headings and the "App" sections; notes that have no such section are kept whole.
QString app_release_notes(const QString& markdown);

}  // namespace halvorune::desktop::shell
