// The waveform view: draws the grid, the lane bands and the picture the analyser lays out (the
// folded square wave, the decoded bytes, gaps and breaks) on black. It paints only; the dialog
// owns the analyser and scrolls it.
#pragma once

#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "logic/wave_layout.h"

namespace vq {

class LogicAnalyser;

class CViewLogicWave : public QWidget {
  Q_OBJECT

 public:
  CViewLogicWave(LogicAnalyser& analyser, QWidget* parent = nullptr);

  // Draws the whole view into `painter` (the paint handler; also used by benchmarks and tests).
  void Draw(class QPainter& painter);

 signals:
  // The view's size changed: the dialog recomputes the scroll range.
  void Resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The wave's pixel rectangles, written into a layer that is then drawn in one go.
  void DrawWave(class QPainter& painter, const WavePicture& pic, const QColor& color);

  LogicAnalyser& analyser_;
  QImage waveLayer_;  // the wave's pixels, kept between paints
  std::vector<WaveRect> deviceWaveRects_;  // the wave's rectangles on a high-density screen
  QFont labelFont_;   // the font the kept label texts were laid out in
  std::map<std::string, QStaticText> labelTexts_;
};

}  // namespace vq
