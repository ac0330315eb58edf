#include "logic/qt/view_logic_wave.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>
#include <cstring>

#include "logic/logic_analyser.h"

namespace vq {

namespace {

// One device pixel wide whatever the scale factor of the screen: a scaled pen would be stroked
// as a polygon on a high-density screen.
QPen CosmeticPen(const QColor& color, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(color, 1, style);
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

CViewLogicWave::CViewLogicWave(LogicAnalyser& analyser, QWidget* parent)
    : QWidget(parent), analyser_(analyser) {
  setObjectName(QStringLiteral("7026"));
  setAccessibleName(QStringLiteral("Waveform"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void CViewLogicWave::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  analyser_.SetViewSize(width(), height());
  emit Resized();
}

void CViewLogicWave::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void CViewLogicWave::DrawWave(QPainter& painter, const WavePicture& pic, const QColor& color) {
  // The rectangles the layout reduced the wave to (one vertical extent per pixel column) have
  // their pixels written straight into a layer, which is then drawn over the grid and bands in one
  // go, the rows that hold any of them only. A dense capture has an edge in almost every column:
  // tens of thousands of short lines through the painter cost several times more than writing
  // their pixels (about 0.3 us a line). The layer has the pixels of the device painted on, and on
  // a high-density screen the path is reduced to the device's pixel columns: a line stays one
  // device pixel wide, on the pixels a cosmetic pen draws it on, like the lines drawn around it. A
  // layer of the widget's own pixels, scaled up, would make it two device pixels wide at a ratio
  // of 2, and one or two by turns at 1.5.
  const qreal ratio = painter.device()->devicePixelRatio();
  const std::vector<WaveRect>& rects =
      ratio == 1 ? pic.waveRects : (deviceWaveRects_ = ReduceToPixelColumns(pic.polylines, ratio));
  const QSize devicePixels(qCeil(width() * ratio), qCeil(height() * ratio));
  // The layer's lines are an odd number of 64-byte cache lines long, so that the rows of a vertical
  // line fall in different sets of the processor's cache instead of evicting each other.
  int layerWidth = (devicePixels.width() + 15) / 16 * 16;
  if (layerWidth / 16 % 2 == 0) layerWidth += 16;
  if (waveLayer_.size() != QSize(layerWidth, devicePixels.height()) || waveLayer_.devicePixelRatio() != ratio) {
    waveLayer_ = QImage(QSize(layerWidth, devicePixels.height()), QImage::Format_ARGB32_Premultiplied);
    waveLayer_.setDevicePixelRatio(ratio);
    waveLayer_.fill(Qt::transparent);
  }
  const int width = devicePixels.width();
  const int height = devicePixels.height();
  if (width == 0 || height == 0) return;
  auto clipped = [width, height](const WaveRect& r) {
    return QRect(QPoint(std::max(r.left, 0), std::max(r.top, 0)),
                 QPoint(std::min(r.right, width - 1), std::min(r.bottom, height - 1)));
  };
  // The rows any rectangle covers: +1 where one begins, -1 below its end, summed down the layer.
  std::vector<int> rowCover(static_cast<size_t>(height) + 1, 0);
  for (const WaveRect& r : rects) {
    const QRect c = clipped(r);
    if (c.isEmpty()) continue;
    ++rowCover[static_cast<size_t>(c.top())];
    --rowCover[static_cast<size_t>(c.bottom()) + 1];
  }
  std::vector<bool> rowUsed(static_cast<size_t>(height), false);
  uchar* const bits = waveLayer_.bits();
  const qsizetype bytesPerLine = waveLayer_.bytesPerLine();
  for (int y = 0, cover = 0; y < height; ++y) {
    cover += rowCover[static_cast<size_t>(y)];
    if (cover == 0) continue;
    rowUsed[static_cast<size_t>(y)] = true;
    std::memset(bits + y * bytesPerLine, 0, static_cast<size_t>(bytesPerLine));
  }
  const QRgb pixel = qPremultiply(color.rgba());
  for (const WaveRect& r : rects) {
    const QRect c = clipped(r);
    if (c.isEmpty()) continue;
    uchar* row = bits + c.top() * bytesPerLine;
    for (int y = c.top(); y <= c.bottom(); ++y, row += bytesPerLine) {
      auto* line = reinterpret_cast<QRgb*>(row);
      std::fill(line + c.left(), line + c.right() + 1, pixel);
    }
  }
  for (int y = 0; y < height;) {
    if (!rowUsed[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    int end = y;
    while (end + 1 < height && rowUsed[static_cast<size_t>(end + 1)]) ++end;
    const QRectF band(0, y, width, end - y + 1);  // in the layer's pixels
    painter.drawImage(QRectF(band.topLeft() / ratio, band.size() / ratio), waveLayer_, band);
    y = end + 1;
  }
}

void CViewLogicWave::Draw(QPainter& painter) {
  const int right = width();
  const int bottom = height();
  painter.fillRect(QRect(0, 0, right, bottom), Qt::black);
  const WavePicture& pic = analyser_.Picture();
  const WaveGeometry& g = pic.geometry;

  // Grid: the lanes' start and end (dotted), a dashed line every 50 pixels.
  const QColor magenta(200, 80, 190);
  painter.setPen(CosmeticPen(magenta, Qt::DotLine));
  painter.drawLine(5, 0, 5, bottom);
  painter.setPen(CosmeticPen(QColor(130, 130, 130), Qt::DashLine));
  for (int x = 55; x <= right; x += 50) painter.drawLine(x, 0, x, bottom);
  painter.setPen(CosmeticPen(magenta, Qt::DotLine));
  painter.drawLine(g.laneEnd + 1, 0, g.laneEnd + 1, bottom);

  // The bands under the byte labels.
  painter.setPen(CosmeticPen(QColor(150, 150, 150)));
  painter.setBrush(QColor(80, 80, 80));
  painter.drawRect(QRect(QPoint(4, 45), QPoint(right - 1, 70)));
  for (int top = 115; top <= bottom; top += 70) {
    painter.drawRect(QRect(QPoint(4, top), QPoint(right - 1, top + 25)));
  }
  painter.setBrush(Qt::NoBrush);
  if (!pic.hasWave) return;

  const QColor yellow(255, 255, 0);
  const QColor cyan(0, 255, 255);
  painter.setPen(CosmeticPen(yellow));
  painter.drawLine(5, pic.leadInY, 55, pic.leadInY);

  DrawWave(painter, pic, cyan);
  painter.setPen(CosmeticPen(cyan));
  for (const WaveLine& d : pic.dashes) painter.drawLine(d.from.x, d.from.y, d.to.x, d.to.y);
  if (pic.endOfCapture) {
    painter.drawLine(pic.endTick.from.x, pic.endTick.from.y, pic.endTick.to.x, pic.endTick.to.y);
    painter.setPen(CosmeticPen(yellow));
    painter.drawLine(pic.endLine.from.x, pic.endLine.from.y, pic.endLine.to.x, pic.endLine.to.y);
  }

  // Labels: the position is the text's top-left corner. The few distinct texts (byte values, gaps)
  // are laid out once and kept while the font stays the same.
  painter.setPen(Qt::white);
  constexpr size_t kKeptLabelTexts = 2048;  // gaps of many lengths must not grow it for ever
  if (labelFont_ != painter.font() || labelTexts_.size() > kKeptLabelTexts) {
    labelFont_ = painter.font();
    labelTexts_.clear();
  }
  const int ascent = painter.fontMetrics().ascent();
  for (const WaveLabel& label : pic.labels) {
    if (label.y > bottom || label.y + ascent < 0) continue;
    auto text = labelTexts_.find(label.text);
    if (text == labelTexts_.end()) {
      QStaticText laidOut(QString::fromStdString(label.text));
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.prepare(QTransform(), painter.font());
      text = labelTexts_.emplace(label.text, laidOut).first;
    }
    painter.drawStaticText(label.x, label.y, text->second);
  }
}

}  // namespace vq
