#pragma once

// Fonts of the skinned dialogs. The skin names faces that a desktop may not
// have; Qt substitutes a similar one, and a face that can draw Chinese
// follows the named one, so every language's texts render.

#include <QFont>
#include <QString>

namespace tesmarin::widgets {

QFont skinFont(const QString& family, qreal points, int weight = 400);

} // namespace tesmarin::widgets
