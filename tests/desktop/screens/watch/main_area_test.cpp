#include "desktop/screens/watch/main_area.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "desktop/kit/messages/empty_state.h"

namespace halvorune::desktop::watch {
namespace {

// In a narrow area the title wraps onto two lines; each text must get the height of its lines.
TEST(MainAreaTest, ANarrowAreaGivesTheWrappedTextsOfTheEmptyStateTheirLines) {
    MainArea area;
    area.resize(324, 414);
    area.show();
    area.set_empty_state(false, false, false, {});

    QList<const kit::EmptyState*> shown;
    for (const auto* candidate : area.findChildren<kit::EmptyState*>(Qt::FindDirectChildrenOnly))
        if (candidate->isVisible()) shown.append(candidate);
    ASSERT_EQ(shown.size(), 1);
    const kit::EmptyState* state = shown.front();
    ASSERT_LE(state->width(), area.width());

    for (const QLabel* label : state->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->isVisible() || !label->wordWrap()) continue;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
}

}  // namespace
}  // namespace halvorune::desktop::watch
