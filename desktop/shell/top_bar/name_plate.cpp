#include "desktop/shell/top_bar/name_plate.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::shell {

using namespace kit;

Avatar* make_organisation_avatar(const QString& name) {
    return click_through(new Avatar(
        initials(name), {.size = 28, .rounded = true, .tone = AvatarTone::grey, .radius = 6, .font_px = 11}));
}

NamePlate::NamePlate(const QString& name_text, const QString& detail_text, int name_px)
    : name(new Label(name_text, {.type = {name_px, 600}})),
      detail(new Label(detail_text, {.type = {12}, .colour = colour::caption})) {
    click_through(this);
    auto* column = vbox(0, this);
    column->setAlignment(Qt::AlignVCenter);
    column->addWidget(name);
    column->addWidget(detail);
    detail->setHidden(detail_text.isEmpty());
}

}  // namespace halvorune::desktop::shell
