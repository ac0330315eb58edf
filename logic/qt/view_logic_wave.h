// The waveform view: draws the grid, the lane bands and the picture the analyser lays out (the
// folded square wave, the decoded bytes, gaps and breaks) on black. It paints only; the dialog
// owns the analyser and scrolls it.
#pragma once

#include <QWidget>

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
  LogicAnalyser& analyser_;
};

}  // namespace vq
