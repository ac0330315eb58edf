#include "logic/qt/view_logic_wave.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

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

// One row, by the C library's memcpy, which picks the copy its processor does fastest (a call
// per row: a copy of a size the compiler knows is bounded would be inlined as a string
// instruction, about 15 % slower for a 3840x2160 image here).
void CopyRow(uchar* to, const uchar* from, size_t bytes) { std::memcpy(to, from, bytes); }

// Writes `pixel` over the rectangles (device pixels) inside `clip`, row by row of each; a
// one-pixel-wide rectangle (a column's vertical extent) a store per row.
void FillRects(uchar* bits, qsizetype bytesPerLine, const std::vector<WaveRect>& rects, const QRect& clip,
               QRgb pixel) {
  for (const WaveRect& r : rects) {
    const int left = std::max(r.left, clip.left());
    const int right = std::min(r.right, clip.right());
    const int top = std::max(r.top, clip.top());
    const int bottom = std::min(r.bottom, clip.bottom());
    if (left > right || top > bottom) continue;
    uchar* row = bits + top * bytesPerLine;
    if (left == right) {
      for (int y = top; y <= bottom; ++y, row += bytesPerLine) reinterpret_cast<QRgb*>(row)[left] = pixel;
      continue;
    }
    for (int y = top; y <= bottom; ++y, row += bytesPerLine) {
      auto* line = reinterpret_cast<QRgb*>(row);
      std::fill(line + left, line + right + 1, pixel);
    }
  }
}

// A byte label's place among the kept byte texts: its value, plus 256 with the error mark
// ("3F", "3F #"); -1 for any other text.
int ByteTextSlot(const std::string& text) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  if (text.size() != 2 && !(text.size() == 4 && text[2] == ' ' && text[3] == '#')) return -1;
  const int high = digit(text[0]);
  const int low = digit(text[1]);
  if (high < 0 || low < 0) return -1;
  return high * 16 + low + (text.size() == 4 ? 256 : 0);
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

bool CViewLogicWave::FindDirectTarget(QPainter& painter, qreal ratio, DirectTarget& target) {
  // The raster engine writes into the image it paints on as each call is made, so pixels written
  // straight into that image between two calls are as if the painter had drawn them.
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster || painter.hasClipping() ||
      painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return false;
  }
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  if (!image->isDetached()) return false;  // writing would detach it from the engine's copy
  // The widget's origin on whole device pixels, its units `ratio` device pixels.
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || m.m11() != ratio || m.m22() != ratio || m.dx() != std::floor(m.dx()) ||
      m.dy() != std::floor(m.dy())) {
    return false;
  }
  target.offset = QPoint(static_cast<int>(m.dx()), static_cast<int>(m.dy()));
  const QRect view(target.offset, QSize(qCeil(width() * ratio), qCeil(height() * ratio)));
  const QRegion system = engine->systemClip();
  if (system.isEmpty()) {
    // Unclipped, the painter could draw beyond the view (a grid line's last pixel): only an image
    // of the view's own pixels is written straight.
    if (!view.contains(image->rect())) return false;
    target.clip = image->rect();
  } else {
    if (system.rectCount() != 1) return false;
    // The system clip is the part of the widget to paint, which need not lie in the image (the
    // widget rendered into a smaller one): the painter keeps to the image's pixels, and so does
    // every write.
    target.clip = system.boundingRect() & view & image->rect();
  }
  target.image = image;
  return true;
}

bool CViewLogicWave::PrepareBackground(const DirectTarget& target, qreal ratio, int laneEnd) {
  // On whole device pixels only: at a ratio such as 1.5 an odd size ends inside a pixel, which the
  // painter's fill leaves as it was.
  const QSizeF exact = QSizeF(size()) * ratio;
  const QSize devicePixels(qCeil(exact.width()), qCeil(exact.height()));
  if (exact != QSizeF(devicePixels) || devicePixels.isEmpty()) return false;
  BackgroundRows& b = background_;
  if (b.size == devicePixels && b.ratio == ratio && b.format == target.image->format() && b.laneEnd == laneEnd) {
    return b.valid;
  }
  b.size = devicePixels;
  b.ratio = ratio;
  b.format = target.image->format();
  b.laneEnd = laneEnd;
  b.valid = FindBackgroundRows(ratio, laneEnd);
  if (!b.valid) {
    b.rows = QImage();
    b.rowOf.clear();
  }
  return b.valid;
}

bool CViewLogicWave::FindBackgroundRows(qreal ratio, int laneEnd) {
  // The background is black with vertical lines (dotted at 5 and at the lanes' end, dashed every 50
  // pixels) under horizontal bands that reach from 4 to the right edge: away from its two ends and
  // the lanes' end, a device column is either a plain one or a dashed line, and every dashed line
  // has the same pattern from top to bottom. So the painter draws only the columns where anything
  // else can be (a few dozen, all rows of them, in a narrow strip) and one plain and one dashed
  // column among them; one row of the whole width, where the dashes show, tells the columns in
  // between apart. A device row is then known by its pixels in the strip, and the distinct ones (a
  // few dozen) are composed from it, without drawing the view's whole size (33 MB at 3840x2160).
  BackgroundRows& b = background_;
  const int width = b.size.width();
  const int height = b.size.height();
  const QImage::Format format = b.format;
  auto device = [ratio](int x) { return static_cast<int>(std::floor(x * ratio)); };
  // The columns drawn: [first, end) ranges, sorted and joined.
  std::vector<std::pair<int, int>> windows;
  const int plainColumn = device(30);
  const int dashedFrom = device(55) - 2;  // the first dashed line is in [dashedFrom, dashedEnd)
  const int dashedEnd = device(56) + 2;
  if (width <= device(62) + 8) {
    windows.emplace_back(0, width);  // a narrow view: all of it
  } else {
    for (const auto& [from, end] : std::initializer_list<std::pair<int, int>>{
             {0, device(6) + 3}, {plainColumn, plainColumn + 1}, {dashedFrom, dashedEnd},
             {device(laneEnd) - 2, device(laneEnd + 2) + 2}, {width - device(2) - 3, width}}) {
      const int first = std::clamp(from, 0, width);
      const int last = std::clamp(end, 0, width);
      if (first < last) windows.emplace_back(first, last);
    }
    std::sort(windows.begin(), windows.end());
    size_t joined = 0;
    for (size_t i = 1; i < windows.size(); ++i) {
      if (windows[i].first <= windows[joined].second) {
        windows[joined].second = std::max(windows[joined].second, windows[i].second);
      } else {
        windows[++joined] = windows[i];
      }
    }
    windows.resize(joined + 1);
  }
  // The strip: the windows side by side, each drawn by a painter on its part of the strip with the
  // view's transformation moved by whole device pixels, so that every line falls on the pixels it
  // has in the whole view.
  std::vector<int> stripOf(static_cast<size_t>(width), -1);  // a column's place in the strip
  int stripWidth = 0;
  for (const auto& [first, end] : windows) {
    for (int x = first; x < end; ++x) stripOf[static_cast<size_t>(x)] = stripWidth + x - first;
    stripWidth += end - first;
  }
  QImage strip(stripWidth, height, format);
  for (size_t i = 0, at = 0; i < windows.size(); ++i) {
    const auto [first, end] = windows[i];
    QImage part(strip.bits() + at * sizeof(QRgb), end - first, height, strip.bytesPerLine(), format);
    QPainter painter(&part);
    painter.setTransform(QTransform(ratio, 0, 0, ratio, -first, 0));
    DrawBackground(painter, laneEnd);
    at += static_cast<size_t>(end - first);
  }
  auto stripPixel = [&strip](int y, int at) { return reinterpret_cast<const QRgb*>(strip.constScanLine(y))[at]; };

  // The columns between the windows: plain or dashed, told apart on the first row where a dashed
  // line differs from a plain column, drawn across the whole width with the rows above it.
  std::vector<int> dashedColumns;
  const bool covered = windows.size() == 1 && windows[0] == std::make_pair(0, width);
  int plainAt = -1, dashedAt = -1;
  if (!covered) {
    plainAt = stripOf[static_cast<size_t>(plainColumn)];
    auto column = [&](int at) {
      for (int y = 0; y < height; ++y) {
        if (stripPixel(y, at) != stripPixel(y, plainAt)) return y;
      }
      return height;
    };
    int shownFrom = height;  // the first row where the dashed line shows
    for (int x = std::max(0, dashedFrom); x < std::min(width, dashedEnd); ++x) {
      const int y = column(stripOf[static_cast<size_t>(x)]);
      if (y == height) continue;
      if (dashedAt >= 0) return false;  // two columns unlike a plain one: not the expected grid
      dashedAt = stripOf[static_cast<size_t>(x)];
      shownFrom = y;
    }
    if (dashedAt >= 0) {
      QImage top(width, shownFrom + 1, format);
      {
        QPainter painter(&top);
        painter.setTransform(QTransform(ratio, 0, 0, ratio, 0, 0));
        DrawBackground(painter, laneEnd);
      }
      for (int y = 0; y <= shownFrom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(top.constScanLine(y));
        for (int x = 0; x < width; ++x) {
          const int at = stripOf[static_cast<size_t>(x)];
          if (at >= 0) {
            if (line[x] != stripPixel(y, at)) return false;  // the strip is not the view's
          } else if (line[x] == stripPixel(y, plainAt)) {
            continue;
          } else if (y == shownFrom && line[x] == stripPixel(y, dashedAt)) {
            dashedColumns.push_back(x);
          } else {
            return false;
          }
        }
      }
    }
  }

  // The distinct rows of the strip, and from each the whole row.
  const size_t stripBytes = static_cast<size_t>(stripWidth) * sizeof(QRgb);
  std::vector<int> distinct;  // a row of the strip for each distinct row
  std::unordered_multimap<size_t, int> byHash;  // a strip row's hash, the distinct row
  b.rowOf.assign(static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const auto* bytes = reinterpret_cast<const char*>(strip.constScanLine(y));
    const size_t hash = std::hash<std::string_view>()(std::string_view(bytes, stripBytes));
    int found = -1;
    for (auto [at, last] = byHash.equal_range(hash); at != last; ++at) {
      if (std::memcmp(strip.constScanLine(distinct[static_cast<size_t>(at->second)]), bytes, stripBytes) == 0) {
        found = at->second;
        break;
      }
    }
    if (found < 0) {
      found = static_cast<int>(distinct.size());
      distinct.push_back(y);
      byHash.emplace(hash, found);
    }
    b.rowOf[static_cast<size_t>(y)] = found;
  }
  b.rows = QImage(width, static_cast<int>(distinct.size()), format);
  for (size_t i = 0; i < distinct.size(); ++i) {
    const int y = distinct[i];
    auto* row = reinterpret_cast<QRgb*>(b.rows.scanLine(static_cast<int>(i)));
    if (plainAt >= 0) std::fill(row, row + width, stripPixel(y, plainAt));
    for (const int x : dashedColumns) row[x] = stripPixel(y, dashedAt);
    for (const auto& [first, end] : windows) {
      std::memcpy(row + first, strip.constScanLine(y) + static_cast<size_t>(stripOf[static_cast<size_t>(first)]) * sizeof(QRgb),
                  static_cast<size_t>(end - first) * sizeof(QRgb));
    }
  }
  return true;
}

void CViewLogicWave::CopyBackgroundRows(DirectTarget& target, int last) {
  const QRect& clip = target.clip;
  last = std::min(last, clip.bottom());
  if (last <= target.copiedThrough) return;
  const size_t bytes = static_cast<size_t>(clip.width()) * sizeof(QRgb);
  const qsizetype bytesPerLine = target.image->bytesPerLine();
  uchar* to = target.image->bits() + (target.copiedThrough + 1) * bytesPerLine +
              clip.left() * static_cast<qsizetype>(sizeof(QRgb));
  const qsizetype from = (clip.left() - target.offset.x()) * static_cast<qsizetype>(sizeof(QRgb));
  for (int y = target.copiedThrough + 1; y <= last; ++y, to += bytesPerLine) {
    const uchar* kept = background_.rows.constScanLine(background_.rowOf[static_cast<size_t>(y - target.offset.y())]);
    const size_t covered = static_cast<size_t>(y - clip.top());
    if (covered < waveCover_.size() && waveCover_[covered].first <= waveCover_[covered].second) {
      // Around the wave's wide rectangle on this row only: its pixels are written next.
      const auto [left, right] = waveCover_[covered];
      CopyRow(to, kept + from, static_cast<size_t>(left - clip.left()) * sizeof(QRgb));
      const qsizetype after = static_cast<qsizetype>(right + 1 - clip.left()) * static_cast<qsizetype>(sizeof(QRgb));
      CopyRow(to + after, kept + from + after, bytes - static_cast<size_t>(after));
      continue;
    }
    CopyRow(to, kept + from, bytes);
  }
  target.copiedThrough = last;
}

void CViewLogicWave::DrawWave(QPainter& painter, const WavePicture& pic, const QColor& color,
                              DirectTarget* target) {
  // The rectangles the layout's path reduces to (one vertical extent per pixel column of the
  // screen) have their pixels written straight into the image the painter paints on, or else into
  // a layer that is then drawn over the grid and bands in one go, the rows that hold any of them
  // only. A dense capture has an edge in almost every column: tens of thousands of short lines
  // through the painter cost several times more than writing their pixels (about 0.3 us a line).
  // The path is reduced to the device's pixel columns: on a high-density screen a line stays one
  // device pixel wide, on the pixels a cosmetic pen draws it on, like the lines drawn around it.
  // A layer of the widget's own pixels, scaled up, would make it two device pixels wide at a ratio
  // of 2, and one or two by turns at 1.5.
  const qreal ratio = painter.device()->devicePixelRatio();
  ReduceToPixelColumns(pic.polylines, ratio, waveRects_);
  const QRgb pixel = qPremultiply(color.rgba());
  if (target != nullptr) {
    // The background's rows are copied as the wave reaches them, so that its pixels are written
    // while the rows are still in the processor's cache, and on a row a wide rectangle crosses
    // (a lane full of edges) only around it.
    const QRect& clip = target->clip;
    waveCover_.assign(static_cast<size_t>(std::max(0, clip.height())), {0, -1});
    for (const WaveRect& r : waveRects_) {
      const int left = std::max(r.left + target->offset.x(), clip.left());
      const int right = std::min(r.right + target->offset.x(), clip.right());
      if (right - left < 64) continue;
      for (int y = std::max(r.top + target->offset.y(), clip.top());
           y <= std::min(r.bottom + target->offset.y(), clip.bottom()); ++y) {
        auto& span = waveCover_[static_cast<size_t>(y - clip.top())];
        if (right - left > span.second - span.first) span = {left, right};
      }
    }
    WriteWaveRows(*target, pixel);
    return;
  }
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
  const QRect layerRect(0, 0, width, height);
  // The rows any rectangle covers: +1 where one begins, -1 below its end, summed down the layer.
  std::vector<int> rowCover(static_cast<size_t>(height) + 1, 0);
  for (const WaveRect& r : waveRects_) {
    const QRect c = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)) & layerRect;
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
  FillRects(bits, bytesPerLine, waveRects_, layerRect, pixel);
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

void CViewLogicWave::WriteWaveRows(DirectTarget& target, QRgb pixel) {
  // Row by row down the target: each row's background is copied and then the pixels of every
  // rectangle across it written, while the row is in the processor's cache, one store after
  // another along it. (Rectangle by rectangle, a dense capture's one-pixel-wide columns would
  // store one pixel per row each, a cache line per store.)
  const QRect& clip = target.clip;
  if (clip.isEmpty()) return;
  // The rectangles inside the clip, in the target's pixels, ordered by their first row.
  waveClipped_.clear();
  waveStart_.assign(static_cast<size_t>(clip.height()) + 1, 0);
  for (const WaveRect& r : waveRects_) {
    WaveRect c;
    c.left = std::max(r.left + target.offset.x(), clip.left());
    c.right = std::min(r.right + target.offset.x(), clip.right());
    c.top = std::max(r.top + target.offset.y(), clip.top());
    c.bottom = std::min(r.bottom + target.offset.y(), clip.bottom());
    if (c.left > c.right || c.top > c.bottom) continue;
    waveClipped_.push_back(c);
    ++waveStart_[static_cast<size_t>(c.top - clip.top()) + 1];
  }
  for (size_t i = 1; i < waveStart_.size(); ++i) waveStart_[i] += waveStart_[i - 1];
  waveOrder_.resize(waveClipped_.size());
  for (size_t i = 0; i < waveClipped_.size(); ++i) {
    waveOrder_[static_cast<size_t>(waveStart_[static_cast<size_t>(waveClipped_[i].top - clip.top())]++)] =
        static_cast<int>(i);
  }
  waveActive_.clear();
  // A row whose background is the same kept row as one written before, and which the same
  // rectangles cross, is that row again: copied whole from it (most rows of a lane full of edges).
  // For each kept row: the set of rectangles (a number that changes with it) and the row written.
  const bool composing = target.copiedThrough < clip.bottom();
  composedRows_.assign(composing ? static_cast<size_t>(background_.rows.height()) : 0, {-1, 0});
  int generation = 0;
  int leaving = std::numeric_limits<int>::max();  // the first row that is some active one's last
  uchar* const bits = target.image->bits();
  const qsizetype bytesPerLine = target.image->bytesPerLine();
  const size_t clipBytes = static_cast<size_t>(clip.width()) * sizeof(QRgb);
  size_t next = 0;  // the next rectangle in waveOrder_ to become active
  for (int y = clip.top(); y <= clip.bottom(); ++y) {
    if (waveActive_.empty()) {
      if (next == waveOrder_.size()) break;
      y = waveClipped_[static_cast<size_t>(waveOrder_[next])].top;  // the next row any rectangle is on
    }
    if (next < waveOrder_.size() && waveClipped_[static_cast<size_t>(waveOrder_[next])].top == y) {
      ++generation;
      do {
        leaving = std::min(leaving, waveClipped_[static_cast<size_t>(waveOrder_[next])].bottom);
        waveActive_.push_back(waveOrder_[next++]);
      } while (next < waveOrder_.size() && waveClipped_[static_cast<size_t>(waveOrder_[next])].top == y);
    }
    auto* line = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
    bool write = true;
    if (target.copiedThrough < y) {
      std::pair<int, int>& same = composedRows_[static_cast<size_t>(background_.rowOf[static_cast<size_t>(y - target.offset.y())])];
      if (same.first == generation) {
        CopyBackgroundRows(target, y - 1);
        std::memcpy(line + clip.left(), bits + same.second * bytesPerLine + clip.left() * static_cast<qsizetype>(sizeof(QRgb)),
                    clipBytes);
        target.copiedThrough = y;
        write = false;
      } else {
        CopyBackgroundRows(target, y);
        same = {generation, y};
      }
    }
    if (!write && y < leaving) continue;  // the same rectangles on the next row
    size_t kept = 0;
    leaving = std::numeric_limits<int>::max();
    for (const int i : waveActive_) {
      const WaveRect& r = waveClipped_[static_cast<size_t>(i)];
      if (write) {
        if (r.left == r.right) {
          line[r.left] = pixel;
        } else {
          std::fill(line + r.left, line + r.right + 1, pixel);
        }
      }
      if (r.bottom > y) {
        waveActive_[kept++] = i;
        leaving = std::min(leaving, r.bottom);
      }
    }
    if (kept != waveActive_.size()) {
      waveActive_.resize(kept);
      ++generation;
    }
  }
}

void CViewLogicWave::DrawBackground(QPainter& painter, int laneEnd) {
  const int right = width();
  const int bottom = height();
  painter.fillRect(QRect(0, 0, right, bottom), Qt::black);

  // Grid: the lanes' start and end (dotted), a dashed line every 50 pixels.
  const QColor magenta(200, 80, 190);
  painter.setPen(CosmeticPen(magenta, Qt::DotLine));
  painter.drawLine(5, 0, 5, bottom);
  painter.setPen(CosmeticPen(QColor(130, 130, 130), Qt::DashLine));
  for (int x = 55; x <= right; x += 50) painter.drawLine(x, 0, x, bottom);
  painter.setPen(CosmeticPen(magenta, Qt::DotLine));
  painter.drawLine(laneEnd + 1, 0, laneEnd + 1, bottom);

  // The bands under the byte labels.
  painter.setPen(CosmeticPen(QColor(150, 150, 150)));
  painter.setBrush(QColor(80, 80, 80));
  painter.drawRect(QRect(QPoint(4, 45), QPoint(right - 1, 70)));
  for (int top = 115; top <= bottom; top += 70) {
    painter.drawRect(QRect(QPoint(4, top), QPoint(right - 1, top + 25)));
  }
  painter.setBrush(Qt::NoBrush);
}

void CViewLogicWave::Draw(QPainter& painter) {
  const int bottom = height();
  const WavePicture& pic = analyser_.Picture();
  // Where the painter's pixels can be written straight (a raster image, the widget's backing store
  // among them), the background's rows are copied from those kept, the wave's pixels written and,
  // at a whole ratio, the labels' pixels: at 3840x2160 device pixels, filling, the grid's dashes,
  // the bands and thousands of labels through the painter cost several milliseconds a repaint.
  const qreal ratio = painter.device()->devicePixelRatio();
  DirectTarget target;
  const bool direct = FindDirectTarget(painter, ratio, target);
  const bool keptBackground = direct && PrepareBackground(target, ratio, pic.geometry.laneEnd);
  waveCover_.clear();
  if (keptBackground) {
    // The rows down to the lead-in's now, the others as the wave is written.
    target.copiedThrough = target.clip.top() - 1;
    CopyBackgroundRows(target, target.offset.y() + qCeil((pic.leadInY + 1) * ratio));
  } else {
    DrawBackground(painter, pic.geometry.laneEnd);
  }
  if (!pic.hasWave) {
    if (keptBackground) CopyBackgroundRows(target, target.clip.bottom());
    return;
  }

  const QColor yellow(255, 255, 0);
  const QColor cyan(0, 255, 255);
  painter.setPen(CosmeticPen(yellow));
  painter.drawLine(5, pic.leadInY, 55, pic.leadInY);

  DrawWave(painter, pic, cyan, direct ? &target : nullptr);
  if (keptBackground) CopyBackgroundRows(target, target.clip.bottom());
  painter.setPen(CosmeticPen(cyan));
  for (const WaveLine& d : pic.dashes) painter.drawLine(d.from.x, d.from.y, d.to.x, d.to.y);
  if (pic.endOfCapture) {
    painter.drawLine(pic.endTick.from.x, pic.endTick.from.y, pic.endTick.to.x, pic.endTick.to.y);
    painter.setPen(CosmeticPen(yellow));
    painter.drawLine(pic.endLine.from.x, pic.endLine.from.y, pic.endLine.to.x, pic.endLine.to.y);
  }

  // Labels: the position is the text's top-left corner. The few distinct texts (byte values, gaps)
  // are laid out once and kept while the font and the device's resolution (which sizes a font
  // given in points) stay the same.
  painter.setPen(Qt::white);
  constexpr size_t kKeptLabelTexts = 2048;  // gaps of many lengths must not grow it for ever
  // Written straight at a whole ratio, where every label's corner is on a whole device pixel.
  const bool blitLabels = direct && ratio == std::floor(ratio);
  const QImage::Format format = blitLabels ? target.image->format() : spriteFormat_;
  const int dpi = painter.device()->logicalDpiY();
  if (labelFont_ != painter.font() || labelDpi_ != dpi || labelTexts_.size() > kKeptLabelTexts ||
      (blitLabels && (spriteRatio_ != ratio || spriteFormat_ != format))) {
    labelFont_ = painter.font();
    labelDpi_ = dpi;
    labelTexts_.clear();
    byteTexts_.fill(nullptr);
    spriteRatio_ = ratio;
    spriteFormat_ = format;
  }
  const int ascent = painter.fontMetrics().ascent();
  for (const WaveLabel& label : pic.labels) {
    if (label.y > bottom || label.y + ascent < 0) continue;
    // A byte's text ("3F", "3F #"), thousands a paint, is found by its value without hashing it;
    // the others (gaps, breaks) by their text.
    const int slot = ByteTextSlot(label.text);
    LabelText* text = slot >= 0 ? byteTexts_[static_cast<size_t>(slot)] : nullptr;
    if (text == nullptr) {
      auto found = labelTexts_.find(label.text);
      if (found == labelTexts_.end()) {
        QStaticText laidOut(QString::fromStdString(label.text));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), painter.font());
        found = labelTexts_.emplace(label.text, LabelText{laidOut, {}}).first;
      }
      text = &found->second;
      if (slot >= 0) byteTexts_[static_cast<size_t>(slot)] = text;  // a map's elements stay where they are
    }
    if (blitLabels && BlitLabel(target, ratio, label, *text)) continue;
    painter.drawStaticText(label.x, label.y, text->laidOut);
  }
}

void CViewLogicWave::AddSpriteBackground(LabelText& text, QRgb background, qreal ratio) {
  LabelSprite& sprite = text.sprite;
  const QImage drawn = DrawLabelOn(text.laidOut, background, ratio);
  const int margin = static_cast<int>(kLabelMargin * ratio);
  std::vector<QRgb> pixels;
  pixels.reserve(sprite.offsets.size());
  for (const QPoint& offset : sprite.offsets) {
    pixels.push_back(reinterpret_cast<const QRgb*>(drawn.constScanLine(offset.y() + margin))[offset.x() + margin]);
  }
  sprite.backgrounds.push_back(background);
  sprite.pixels.push_back(std::move(pixels));
}

QImage CViewLogicWave::DrawLabelOn(const QStaticText& text, QRgb background, qreal ratio) const {
  const QSize box = (text.size().toSize() + QSize(2 * kLabelMargin, 2 * kLabelMargin)) * ratio;
  QImage image(box, spriteFormat_);
  image.setDevicePixelRatio(ratio);
  // The view's font at the view's resolution: the painter lays the text out again in its own font
  // where that differs.
  const int dotsPerMeter = qRound(labelDpi_ / 0.0254);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(labelFont_);
  painter.setPen(Qt::white);
  painter.drawStaticText(kLabelMargin, kLabelMargin, text);
  return image;
}

bool CViewLogicWave::BlitLabel(DirectTarget& target, qreal ratio, const WaveLabel& label, LabelText& text) {
  // A text's pixels as the painter writes them depend only on the pixel they are written over and
  // on how much of it the glyphs cover: so the text is drawn once on black, which shows every pixel
  // it covers at all, and once on each other colour found under those pixels, and a label takes
  // each of its pixels from the drawing on the colour under it. A device pixel's offset from the
  // label's corner is the same wherever the corner is on a whole device pixel.
  // A text seen a few times only (a gap's length) is left to the painter, and so is a label over
  // more colours than those kept or a couple more (over another label's edge: blends of its own).
  constexpr int kUsesBeforeSprite = 8;
  constexpr size_t kNewBackgrounds = 2;
  LabelSprite& sprite = text.sprite;
  if (sprite.uses < kUsesBeforeSprite) {
    ++sprite.uses;
    return false;
  }
  const int margin = static_cast<int>(kLabelMargin * ratio);
  if (!sprite.drawn) {
    sprite.drawn = true;
    const QRgb black = qRgb(0, 0, 0);
    const QImage onBlack = DrawLabelOn(text.laidOut, black, ratio);
    sprite.usable = true;
    sprite.box = QRect();
    for (int y = 0; y < onBlack.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
      for (int x = 0; x < onBlack.width(); ++x) {
        if (line[x] == black) continue;
        if (x == 0 || y == 0 || x == onBlack.width() - 1 || y == onBlack.height() - 1) sprite.usable = false;
        if (sprite.runs.empty() || sprite.runs.back().y != y - margin ||
            sprite.runs.back().x + sprite.runs.back().count != x - margin) {
          sprite.runs.push_back({y - margin, x - margin, 0});
        }
        ++sprite.runs.back().count;
        sprite.offsets.emplace_back(x - margin, y - margin);
        sprite.box |= QRect(x - margin, y - margin, 1, 1);
      }
    }
  }
  if (!sprite.usable) return false;
  const QRect& clip = target.clip;
  const QPoint corner(target.offset.x() + static_cast<int>(label.x * ratio),
                      target.offset.y() + static_cast<int>(label.y * ratio));
  const QRect box = sprite.box.translated(corner);
  if (!clip.intersects(box)) return true;
  uchar* const bits = target.image->bits();
  const qsizetype bytesPerLine = target.image->bytesPerLine();
  const bool inside = clip.contains(box);
  // Calls `visit` with each pixel of the label inside the clip and its index in the sprite, while
  // it returns true; the index it returned false at, or the sprite's size.
  auto forEachPixel = [&](auto visit) {
    if (inside) {
      size_t i = 0;
      for (const LabelSprite::Run& run : sprite.runs) {
        auto* line = reinterpret_cast<QRgb*>(bits + (corner.y() + run.y) * bytesPerLine) + corner.x() + run.x;
        for (int k = 0; k < run.count; ++k, ++i) {
          if (!visit(line[k], i)) return i;
        }
      }
      return i;
    }
    for (size_t i = 0; i < sprite.offsets.size(); ++i) {
      const QPoint at = corner + sprite.offsets[i];
      if (clip.contains(at) && !visit(reinterpret_cast<QRgb*>(bits + at.y() * bytesPerLine)[at.x()], i)) return i;
    }
    return sprite.offsets.size();
  };
  // Each pixel from the drawing on the colour under it; a colour not kept yet is drawn when met,
  // unless the label has met a couple already: then the pixels written are put back as they were
  // (from the colours met, noted where they change) and the label is left to the painter.
  labelColours_.clear();
  size_t fresh = 0;  // colours drawn for this label
  QRgb background = 0;
  const QRgb* drawn = nullptr;  // the drawing on `background`
  // The colour under pixel i changed: its drawing found or made (false: refused).
  auto change = [&](QRgb pixel, size_t i) {
    const size_t index = static_cast<size_t>(
        std::find(sprite.backgrounds.begin(), sprite.backgrounds.end(), pixel) - sprite.backgrounds.begin());
    if (index == sprite.backgrounds.size()) {
      if (fresh == kNewBackgrounds || index == kKeptBackgrounds) return false;
      ++fresh;
      AddSpriteBackground(text, pixel, ratio);
    }
    background = pixel;
    drawn = sprite.pixels[index].data();
    labelColours_.emplace_back(i, pixel);
    return true;
  };
  // (The loop written out, not through forEachPixel: a call for every pixel would cost more.)
  size_t stop = sprite.offsets.size();
  if (inside) {
    size_t i = 0;
    for (auto run = sprite.runs.begin(); run != sprite.runs.end() && stop == sprite.offsets.size(); ++run) {
      auto* line = reinterpret_cast<QRgb*>(bits + (corner.y() + run->y) * bytesPerLine) + corner.x() + run->x;
      for (int k = 0; k < run->count; ++k, ++i) {
        if ((drawn == nullptr || line[k] != background) && !change(line[k], i)) {
          stop = i;
          break;
        }
        line[k] = drawn[i];
      }
    }
  } else {
    stop = forEachPixel([&](QRgb& pixel, size_t i) {
      if ((drawn == nullptr || pixel != background) && !change(pixel, i)) return false;
      pixel = drawn[i];
      return true;
    });
  }
  if (stop < sprite.offsets.size()) {
    size_t colour = 0;
    forEachPixel([&](QRgb& pixel, size_t i) {
      if (i >= stop) return false;
      while (colour + 1 < labelColours_.size() && labelColours_[colour + 1].first <= i) ++colour;
      pixel = labelColours_[colour].second;
      return true;
    });
    return false;
  }
  return true;
}

}  // namespace vq
