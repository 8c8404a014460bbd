// Equally wide digits in the sans family. Qt 6.7 can switch the OpenType feature on. Older versions get
// in-memory twins of the font files, under another family name, in which the feature is always on.
#pragma once

#include <QFont>
#include <QString>

namespace halvorune::desktop::kit {

// Call once for each file of the sans family, with the weight of its face.
void prepare_tabular_figures(const QString& font_file, int weight);

// `weight` is the face's own, which the font may not ask for by weight.
void use_tabular_figures(QFont& font, int weight);

}  // namespace halvorune::desktop::kit
