// Where Tab goes. A widget made after its window was shown, or moved into it, joins the end of the window's
// focus chain wherever it stands; these put it back in its place. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

namespace halvorune::desktop::kit {

// Puts every widget in `parts` that Tab stops at, part by part and each part in its own order, right behind
// `place`: behind the last stop in it (`place` itself or one inside), or when it holds none, behind the last
// stop in what stands ahead of it in its parent, and so on up.
// Gives the last stop placed, if any.
QWidget* chain_after(QWidget* place, const std::vector<QWidget*>& parts);
// The same, right ahead of `place`: ahead of the first stop in it, or when it holds none, where `place`
// stands. Stops in `parts` are no place to go by.
void chain_before(QWidget* place, const std::vector<QWidget*>& parts);
// For widgets just made, which stand in the chain in the order they were made: their stops follow `stop`, a
// widget that Tab stops at, without a walk round the chain. Gives the last stop placed, or else `stop`.
QWidget* chain_made_after(QWidget* stop, const std::vector<QWidget*>& parts);

}  // namespace halvorune::desktop::kit
