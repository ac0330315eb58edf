#include "logic/qt/view_logic_wave.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPolygon>
#include <QResizeEvent>

#include "logic/logic_analyser.h"

namespace vq {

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

void CViewLogicWave::Draw(QPainter& painter) {
  const int right = width();
  const int bottom = height();
  painter.fillRect(QRect(0, 0, right, bottom), Qt::black);
  const WavePicture& pic = analyser_.Picture();
  const WaveGeometry& g = pic.geometry;

  // Grid: the lanes' start and end (dotted), a dashed line every 50 pixels.
  const QColor magenta(200, 80, 190);
  painter.setPen(QPen(magenta, 1, Qt::DotLine));
  painter.drawLine(5, 0, 5, bottom);
  painter.setPen(QPen(QColor(130, 130, 130), 1, Qt::DashLine));
  for (int x = 55; x <= right; x += 50) painter.drawLine(x, 0, x, bottom);
  painter.setPen(QPen(magenta, 1, Qt::DotLine));
  painter.drawLine(g.laneEnd + 1, 0, g.laneEnd + 1, bottom);

  // The bands under the byte labels.
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  painter.setBrush(QColor(80, 80, 80));
  painter.drawRect(QRect(QPoint(4, 45), QPoint(right - 1, 70)));
  for (int top = 115; top <= bottom; top += 70) {
    painter.drawRect(QRect(QPoint(4, top), QPoint(right - 1, top + 25)));
  }
  painter.setBrush(Qt::NoBrush);
  if (!pic.hasWave) return;

  const QColor yellow(255, 255, 0);
  const QColor cyan(0, 255, 255);
  painter.setPen(QPen(yellow, 1));
  painter.drawLine(5, pic.leadInY, 55, pic.leadInY);

  painter.setPen(QPen(cyan, 1));
  QPolygon polygon;
  for (const std::vector<WavePoint>& line : pic.polylines) {
    if (line.size() < 2) continue;
    polygon.resize(static_cast<int>(line.size()));
    for (size_t i = 0; i < line.size(); ++i) polygon.setPoint(static_cast<int>(i), line[i].x, line[i].y);
    painter.drawPolyline(polygon);
  }
  for (const WaveLine& d : pic.dashes) painter.drawLine(d.from.x, d.from.y, d.to.x, d.to.y);
  if (pic.endOfCapture) {
    painter.drawLine(pic.endTick.from.x, pic.endTick.from.y, pic.endTick.to.x, pic.endTick.to.y);
    painter.setPen(QPen(yellow, 1));
    painter.drawLine(pic.endLine.from.x, pic.endLine.from.y, pic.endLine.to.x, pic.endLine.to.y);
  }

  // Labels: the position is the text's top-left corner.
  painter.setPen(Qt::white);
  const int ascent = painter.fontMetrics().ascent();
  for (const WaveLabel& label : pic.labels) {
    if (label.y > bottom || label.y + ascent < 0) continue;
    painter.drawText(label.x, label.y + ascent, QString::fromStdString(label.text));
  }
}

}  // namespace vq
