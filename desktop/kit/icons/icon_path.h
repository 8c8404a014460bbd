// Reads the SVG path-data language, in which the outline icons are drawn.
#pragma once

#include <QPainterPath>

#include <optional>
#include <string_view>

namespace halvorune::desktop::kit {

// The path in the text's own coordinates, or nothing when the text is not valid path data.
std::optional<QPainterPath> icon_path(std::string_view text);

}  // namespace halvorune::desktop::kit
