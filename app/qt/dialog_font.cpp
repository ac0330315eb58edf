/*
 * Picks the first installed of three families (matched case-insensitively) and falls back to the
 * system fixed-width family. The static lambda runs only on the first call, and every font is 13
 * pixels at normal weight.
 */
#include "app/qt/dialog_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace vq {

QFont DialogFont() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"SimSun", "WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei"}) {
      if (families.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) {
        return QString::fromLatin1(name);
      }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }();
  QFont font(family);
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace vq
