// Small helpers for building dialogs whose controls are found by their numbers: every control's
// objectName is its number, and texts are UTF-8 (some are Chinese or full-width).
#pragma once

#include <QString>
#include <QWidget>

namespace vq {

inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Gives `widget` its control number as objectName and returns it.
template <typename W>
W* Numbered(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace vq
