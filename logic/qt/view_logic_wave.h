// The waveform view: draws the grid, the lane bands and the picture the analyser lays out (the
// folded square wave, the decoded bytes, gaps and breaks) on black. It paints only; the dialog
// owns the analyser and scrolls it.
#pragma once

#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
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
  // A label text's pixels for writing it straight: the device pixels its glyphs cover (offsets
  // from its corner, within `box`) and, for each colour found under them, what the painter writes
  // there.
  struct LabelSprite {
    int uses = 0;         // labels of the text drawn before its sprite was made
    bool drawn = false;   // the offsets found
    bool usable = false;  // false: its glyphs reach beyond the margin drawn around it
    QRect box;
    std::vector<QPoint> offsets;
    // The offsets as runs along a row, in the same order.
    struct Run {
      int y = 0;
      int x = 0;
      int count = 0;
    };
    std::vector<Run> runs;
    std::vector<QRgb> backgrounds;
    std::vector<std::vector<QRgb>> pixels;  // for each background, one for each offset
  };
  struct LabelText {
    QStaticText laidOut;
    LabelSprite sprite;  // at spriteRatio_, in spriteFormat_
  };
  // The image a raster painter paints on, where the view's device pixels lie in it, and the part
  // of them it may write (the painter's system clip).
  struct DirectTarget {
    QImage* image = nullptr;
    QPoint offset;
    QRect clip;
    // The last row the kept background has been copied into (all of them when none is kept).
    int copiedThrough = std::numeric_limits<int>::max();
  };
  // False when the painter's pixels cannot be written straight (another engine or pixel format,
  // a clip that is not one rectangle, a transformation other than the screen's scale, opacity or
  // another composition mode).
  bool FindDirectTarget(class QPainter& painter, qreal ratio, DirectTarget& target);
  // The black, the grid and the bands.
  void DrawBackground(class QPainter& painter, int laneEnd);
  // The background's rows kept for this size, ratio and pixel format (found again when any of
  // them changed). False when the view does not end on whole device pixels, or its rows could not
  // be told from a strip of it (then the painter draws the background).
  bool PrepareBackground(const DirectTarget& target, qreal ratio, int laneEnd);
  // The distinct rows of background_'s size, ratio and format, and the one each device row is.
  bool FindBackgroundRows(qreal ratio, int laneEnd);
  // The kept rows copied into the target after those already copied, through `last`.
  void CopyBackgroundRows(DirectTarget& target, int last);
  // The wave's pixel rectangles, written straight into the target when there is one (row by row,
  // each row's kept background copied just before, when it is kept), or else into a layer that is
  // then drawn in one go.
  void DrawWave(class QPainter& painter, const WavePicture& pic, const QColor& color, DirectTarget* target);
  // A label written straight into the target from its text's sprite. False, with nothing
  // written, for the painter to draw it: a text drawn only a few times yet, glyphs that reach
  // beyond the sprite's margin, or more colours under the label than can be drawn for it.
  bool BlitLabel(DirectTarget& target, qreal ratio, const WaveLabel& label, LabelText& text);
  // What the painter writes at each of a sprite's offsets over `background`, kept with the sprite.
  void AddSpriteBackground(LabelText& text, QRgb background, qreal ratio);
  // The text drawn by the painter, white, on `background`, `kLabelMargin` units in, in labelFont_
  // at labelDpi_.
  QImage DrawLabelOn(const QStaticText& text, QRgb background, qreal ratio) const;
  // The wave's rectangles written straight into the target, row by row.
  void WriteWaveRows(DirectTarget& target, QRgb pixel);

  // The background's distinct rows, and for each device row the one it is.
  struct BackgroundRows {
    QSize size;
    qreal ratio = 0;
    QImage::Format format = QImage::Format_Invalid;
    int laneEnd = 0;
    bool valid = false;  // the rows below are those of the size, ratio, format and lane end above
    QImage rows;
    std::vector<int> rowOf;
  };

  LogicAnalyser& analyser_;
  BackgroundRows background_;
  QImage waveLayer_;  // the wave's pixels, kept between paints
  std::vector<WaveRect> waveRects_;  // the wave's rectangles in device pixels, kept between paints
  // While the wave is written straight: for each row of the target's clip, the columns of the
  // widest of its rectangles across it (left > right: none), which the background's copy leaves
  // out as they are written next. Empty otherwise.
  std::vector<std::pair<int, int>> waveCover_;
  // The storage WriteWaveRows reuses: the rectangles clipped to the target, their order by first
  // row (waveStart_: where each row's rectangles begin in it), those across the row being written,
  // and for each kept background row the set of rectangles (a number that changes with the set)
  // and the row last copied from it and written over with that set.
  std::vector<WaveRect> waveClipped_;
  std::vector<int> waveStart_;
  std::vector<int> waveOrder_;
  std::vector<int> waveActive_;
  std::vector<std::pair<int, int>> composedRows_;
  QFont labelFont_;   // the font the kept label texts were laid out in
  int labelDpi_ = 0;  // and the resolution of the device they were laid out for
  static constexpr int kLabelMargin = 4;  // around a text drawn for its sprite
  // Colours kept for a sprite: labels close together in a row touch the antialiased edges of
  // their neighbours' glyphs, dozens of shades of the band's grey, and a label over a colour not
  // kept is drawn by the painter (several times slower). At most this many drawings of the text's
  // pixels (a few hundred bytes each) are kept per text.
  static constexpr size_t kKeptBackgrounds = 64;
  // The colours under the label being written, with the first pixel (index) over each.
  std::vector<std::pair<size_t, QRgb>> labelColours_;
  std::unordered_map<std::string, LabelText> labelTexts_;
  std::array<LabelText*, 512> byteTexts_{};  // byte texts in labelTexts_, by ByteTextSlot
  qreal spriteRatio_ = 0;
  QImage::Format spriteFormat_ = QImage::Format_Invalid;
};

}  // namespace vq
