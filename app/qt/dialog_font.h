// The font of the main dialog, its list and the dialogs that show trace texts: SimSun 13 pixels
// where it is installed, otherwise a fixed-width face of the same size that shows Chinese.
#pragma once

#include <QFont>

namespace vq {

QFont DialogFont();

}  // namespace vq
