#pragma once

// The dialogs as their skin draws them, without the program: the background,
// the faces cut from the state pictures and the captions the program would
// draw, for a person to judge the skin.

#include <QDir>

namespace tesmarin::test::skin {

// Writes the renders into `out`; false when one could not be written.
bool writeSkinRenders(const QDir& out);

} // namespace tesmarin::test::skin
