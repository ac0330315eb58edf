// The waveform view paints the wave from the lines the layout reduced to pixel columns: on screen
// it is exactly the path through every edge.
#include "logic/qt/view_logic_wave.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "logic/logic_analyser.h"
#include "logic/logic_timing.h"
#include "tests/support/qt_app.h"
#include "usb/emulated/logic_engine.h"

namespace vq {
namespace {

// A continuous run of bits 96 us apart (dense), or 0x55 characters with idle gaps between them.
std::vector<uint32_t> Capture(bool dense) {
  if (dense) {
    std::vector<uint32_t> s(100000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint32_t>(0xFFF00000u + i * 60u);
    return s;
  }
  emu::KLineEdgeWriter w(0xFFF00000u, 0.0);
  for (int i = 0; w.Stamps().size() < 100000; ++i) {
    w.Byte(0x55, 10400);
    w.Idle(i % 7 == 0 ? 30000.0 : 1500.0 + 300.0 * (i % 5));
  }
  return w.Stamps();
}

bool IsCyan(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 255, 255); }

// Every scale, from the start and the middle, in the dialog's size and a maximised one.
TEST(ViewLogicWave, PaintsExactlyThePixelsOfThePathThroughEveryEdge) {
  EnsureQApplication();
  for (const bool dense : {true, false}) {
    const std::vector<uint32_t> stamps = Capture(dense);
    LogicAnalyser analyser;
    analyser.Capture().Assign(stamps.data(), static_cast<int>(stamps.size()));
    CViewLogicWave view(analyser);
    for (const QSize size : {QSize(820, 427), QSize(1920, 1080)}) {
      view.resize(size);
      analyser.SetViewSize(size.width(), size.height());
      for (int scale = 0; scale < kLogicTimeScaleCount; ++scale) {
        analyser.SetTimeScaleIndex(scale);
        for (const int position : {0, analyser.ScrollMaximum() / 2}) {
          analyser.ScrollTo(position);
          const WavePicture& pic = analyser.Picture();
          QImage painted(size, QImage::Format_RGB32);
          {
            QPainter painter(&painted);
            view.Draw(painter);
          }
          // The wave's path: every line of its polylines with both end points, then what the
          // view draws on top of the wave (the end of the capture in yellow).
          QImage reference(size, QImage::Format_RGB32);
          reference.fill(Qt::black);
          auto line = [&reference](WavePoint a, WavePoint b, QRgb color) {
            for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
              for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
                if (reference.rect().contains(x, y)) reference.setPixel(x, y, color);
              }
            }
          };
          const QRgb cyan = qRgb(0, 255, 255);
          for (const std::vector<WavePoint>& points : pic.polylines) {
            for (size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], cyan);
          }
          for (const WaveLine& d : pic.dashes) line(d.from, d.to, cyan);
          if (pic.endOfCapture) {
            line(pic.endTick.from, pic.endTick.to, cyan);
            line(pic.endLine.from, pic.endLine.to, qRgb(255, 255, 0));
          }
          // The labels are written over the wave: their boxes are left out.
          QImage labels(size, QImage::Format_Grayscale8);
          labels.fill(0);
          {
            QPainter painter(&labels);
            QImage sameDevice(1, 1, QImage::Format_RGB32);  // the font as a painter on an image has it
            const QFontMetrics metrics = QPainter(&sameDevice).fontMetrics();
            for (const WaveLabel& l : pic.labels) {
              painter.fillRect(l.x - 2, l.y - 2, metrics.horizontalAdvance(QString::fromStdString(l.text)) + 4,
                               metrics.height() + 4, Qt::white);
            }
          }
          int differing = 0, onPath = 0;
          for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
              if (qGray(labels.pixel(x, y)) != 0) continue;
              onPath += IsCyan(reference, x, y);
              differing += IsCyan(painted, x, y) != IsCyan(reference, x, y);
            }
          }
          EXPECT_EQ(differing, 0) << "dense " << dense << " " << size.width() << "x" << size.height()
                                  << " scale " << kLogicTimeScales[scale] << " position " << position;
          EXPECT_GT(onPath, 0);
        }
      }
    }
  }
}

// On a high-density screen (device pixel ratio 1.5 or 2) every line of the wave is one device
// pixel wide, on the device pixels a cosmetic pen draws the path through the edges on, like the
// lead-in, the dashes and the end of the capture around it: every scale, both kinds of traffic.
TEST(ViewLogicWave, OnAHighDensityScreenPaintsTheWaveWhereACosmeticPenDrawsItsPath) {
  EnsureQApplication();
  const QSize size(820, 427);
  const QRgb cyan = qRgb(0, 255, 255);
  for (const bool dense : {false, true}) {
    const std::vector<uint32_t> stamps = Capture(dense);
    LogicAnalyser analyser;
    analyser.Capture().Assign(stamps.data(), static_cast<int>(stamps.size()));
    CViewLogicWave view(analyser);
    view.resize(size);
    analyser.SetViewSize(size.width(), size.height());
    for (const qreal ratio : {1.5, 2.0}) {
      for (int scale = 0; scale < kLogicTimeScaleCount; ++scale) {
        analyser.SetTimeScaleIndex(scale);
        for (const int position : {0, analyser.ScrollMaximum() / 2}) {
          analyser.ScrollTo(position);
          const WavePicture& pic = analyser.Picture();
          auto blank = [&] {
            QImage image(size * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            return image;
          };
          QImage painted = blank();
          {
            QPainter painter(&painted);
            view.Draw(painter);
          }
          QImage reference = blank();
          {
            QPainter painter(&reference);
            QPen pen{QColor(cyan), 1};
            pen.setCosmetic(true);
            painter.setPen(pen);
            auto line = [&painter](WavePoint a, WavePoint b) {
              // A line of no length adds nothing to the path (the painter rounds a lone point
              // otherwise than a line's end).
              if (a.x != b.x || a.y != b.y) painter.drawLine(a.x, a.y, b.x, b.y);
            };
            for (const std::vector<WavePoint>& points : pic.polylines) {
              for (size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i]);
            }
            for (const WaveLine& d : pic.dashes) line(d.from, d.to);
            if (pic.endOfCapture) {
              line(pic.endTick.from, pic.endTick.to);
              pen.setColor(Qt::yellow);  // the end of the capture, drawn over the wave
              painter.setPen(pen);
              line(pic.endLine.from, pic.endLine.to);
            }
            // The labels are written over the wave: their boxes are left out of both.
            const QFontMetrics metrics = painter.fontMetrics();
            QPainter overPainted(&painted);
            for (const WaveLabel& l : pic.labels) {
              const QRect box(l.x - 2, l.y - 2, metrics.horizontalAdvance(QString::fromStdString(l.text)) + 4,
                              metrics.height() + 4);
              painter.fillRect(box, Qt::white);
              overPainted.fillRect(box, Qt::white);
            }
          }
          int differing = 0, onPath = 0;
          for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
              onPath += IsCyan(reference, x, y);
              differing += IsCyan(painted, x, y) != IsCyan(reference, x, y);
            }
          }
          EXPECT_EQ(differing, 0) << "dense " << dense << " ratio " << ratio << " scale "
                                  << kLogicTimeScales[scale] << " position " << position;
          EXPECT_GT(onPath, 0);
        }
      }
    }
  }
}

// The view writes its pixels straight into an image it paints on when it can, and through the
// painter otherwise (a clipped painter, a view that ends inside a device pixel, another paint
// device): every way gives the same picture, background, wave and labels, at ratios 1, 1.5 and 2,
// and so does the widget rendered through Qt, which paints it under a clip of its own.
struct CapturedView {
  explicit CapturedView(const std::vector<uint32_t>& stamps) : view(analyser) {
    analyser.Capture().Assign(stamps.data(), static_cast<int>(stamps.size()));
  }
  // The view and its layout at `size`, showing the capture at time scale `scale`.
  void Show(const QSize& size, int scale) {
    view.resize(size);
    analyser.SetViewSize(size.width(), size.height());
    analyser.SetTimeScaleIndex(scale);
  }
  LogicAnalyser analyser;
  CViewLogicWave view;
};

TEST(ViewLogicWave, PaintsTheSamePixelsStraightIntoAnImageAsThroughThePainter) {
  EnsureQApplication();
  for (const bool dense : {true, false}) {
    CapturedView captured(Capture(dense));
    LogicAnalyser& analyser = captured.analyser;
    CViewLogicWave& view = captured.view;
    for (const QSize size : {QSize(820, 427), QSize(333, 201)}) {  // 333x201 ends inside a pixel at 1.5
      view.resize(size);
      analyser.SetViewSize(size.width(), size.height());
      for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const int scale : {0, 4, 8}) {
          analyser.SetTimeScaleIndex(scale);
          for (const int position : {0, analyser.ScrollMaximum() / 2}) {
            analyser.ScrollTo(position);
            auto paint = [&](bool clipped) {
              QImage image(size * ratio, QImage::Format_RGB32);
              image.setDevicePixelRatio(ratio);
              image.fill(Qt::red);
              QPainter painter(&image);
              if (clipped) painter.setClipRect(QRect(QPoint(0, 0), size));
              view.Draw(painter);
              return image;
            };
            const QImage straight = paint(false);
            EXPECT_TRUE(straight == paint(true)) << "dense " << dense << " " << size.width() << "x" << size.height()
                                                 << " ratio " << ratio << " scale " << scale << " position " << position;
            if (ratio == 1.0) {
              QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
              EXPECT_TRUE(straight == grabbed) << "grabbed, dense " << dense << " " << size.width() << "x"
                                               << size.height() << " scale " << scale << " position " << position;
            }
          }
        }
      }
    }
  }
}

// The view rendered into an image smaller than itself, or shifted so that only a part of it falls
// in the image, writes nothing outside the image: the image's rows lie in a buffer with guard
// words after them, which stay as they were. Where the view's corner is in the image, the image
// holds the view's pixels from there on, as the painter draws them.
TEST(ViewLogicWave, RenderedIntoASmallerImageWritesOnlyInsideIt) {
  EnsureQApplication();
  CapturedView captured(Capture(true));
  const QSize size(820, 427);
  captured.Show(size, 6);
  QImage full(size, QImage::Format_RGB32);
  {
    QPainter painter(&full);
    painter.setClipRect(QRect(QPoint(0, 0), size));  // through the painter
    captured.view.Draw(painter);
  }
  const QSize small(200, 100);
  for (const QPoint offset : {QPoint(0, 0), QPoint(150, 60), QPoint(-300, -200)}) {
    const size_t imageWords = static_cast<size_t>(small.width()) * static_cast<size_t>(small.height());
    constexpr uint32_t kGuard = 0xA5A5A5A5u;
    std::vector<uint32_t> buffer(imageWords + (size_t{1} << 20), kGuard);
    QImage image(reinterpret_cast<uchar*>(buffer.data()), small.width(), small.height(), small.width() * 4,
                 QImage::Format_RGB32);
    image.fill(Qt::red);
    captured.view.render(&image, offset);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(imageWords), buffer.end(),
                            [](uint32_t word) { return word == kGuard; }))
        << "offset " << offset.x() << "," << offset.y();
    if (offset.x() < 0 || offset.y() < 0) continue;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QPoint from = QPoint(x, y) - offset;
        differing += image.pixel(x, y) != (full.rect().contains(from) ? full.pixel(from) : qRgb(255, 0, 0));
      }
    }
    EXPECT_EQ(differing, 0) << "offset " << offset.x() << "," << offset.y();
  }
}

// The pixels of the window's backing store, as a painter is given them (on the offscreen platform
// an image of the window's device pixels).
QImage BackingStorePixels(QWidget& window) {
  QBackingStore* store = window.backingStore();
  store->beginPaint(QRegion());
  QPaintDevice* device = store->paintDevice();
  QImage pixels;
  if (device != nullptr && device->devType() == QInternal::Image) pixels = static_cast<QImage*>(device)->copy();
  store->endPaint();
  return pixels.convertToFormat(QImage::Format_RGB32);
}

// The pixels where `a` and `b` differ, inside `part` and outside it.
std::pair<int, int> Differences(const QImage& a, const QImage& b, const QRegion& part) {
  std::pair<int, int> differing{0, 0};
  if (a.size() != b.size()) return {-1, -1};
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++(part.contains(QPoint(x, y)) ? differing.first : differing.second);
    }
  }
  return differing;
}

// The labels written straight are the painter's text in the font the view is painted with, at the
// paint device's resolution: a font other than the application's (by pixels or by points) and an
// image of another resolution than the usual 96 dots an inch give the same picture as the painter
// (clipped), at ratios 1 and 2, the same view painted in one way after the other.
TEST(ViewLogicWave, WritesLabelsInThePaintersFontAndResolution) {
  EnsureQApplication();
  CapturedView captured(Capture(false));
  const QSize size(600, 300);
  captured.Show(size, 4);
  QFont byPixels = QGuiApplication::font();
  byPixels.setPixelSize(15);
  QFont byPoints = QGuiApplication::font();
  byPoints.setPointSize(13);
  for (const qreal ratio : {1.0, 2.0}) {
    for (const QFont& font : {QGuiApplication::font(), byPixels, byPoints}) {
      for (const int dpi : {96, 144}) {
        auto paint = [&](bool clipped) {
          QImage image(size * ratio, QImage::Format_RGB32);
          image.setDevicePixelRatio(ratio);
          image.setDotsPerMeterX(qRound(dpi / 0.0254));
          image.setDotsPerMeterY(qRound(dpi / 0.0254));
          image.fill(Qt::red);
          QPainter painter(&image);
          painter.setFont(font);
          if (clipped) painter.setClipRect(QRect(QPoint(0, 0), size));
          captured.view.Draw(painter);
          return image;
        };
        const QImage straight = paint(false);
        EXPECT_EQ(Differences(straight, paint(true), QRegion()).second, 0)
            << font.toString().toStdString() << " dpi " << dpi << " ratio " << ratio;
      }
    }
  }
}

// A part of the view repainted after the picture changed (scrolled on) holds the new picture's
// pixels, and every other pixel stays as the old picture left it: Qt repainting a rectangle of the
// window into its backing store, or rendering the view into an image under a region of one
// rectangle (both written straight) or of two (through the painter), on a screen of ratio 1 and
// of ratio 2, into an image of the screen's ratio.
enum class PartialWay { kRepaintIntoBackingStore, kRenderOnePart, kRenderTwoParts };
struct PartialCase {
  int ratio;
  PartialWay way;
};
std::string Name(const PartialCase& c) {
  const char* ways[] = {"RepaintIntoBackingStore", "RenderOnePart", "RenderTwoParts"};
  return "Ratio" + std::to_string(c.ratio) + ways[static_cast<int>(c.way)];
}
void PrintTo(const PartialCase& c, std::ostream* out) { *out << Name(c); }
std::string PartialCaseName(const ::testing::TestParamInfo<PartialCase>& info) { return Name(info.param); }

class ViewLogicWavePartialPaint : public ::testing::TestWithParam<PartialCase> {};

// The screen's ratio is fixed when the application starts: at another ratio the case runs again in
// a process of its own on a screen of that scale, which runs this case alone (no shard of a sharded
// run, no report file of the parent's) and never starts another.
constexpr char kStartedForRatio[] = "VQ_WAVE_TEST_STARTED_FOR_RATIO";

void RunOnAScreenOfRatio(int ratio) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& variable : environment.keys()) {
    if (variable.startsWith(QStringLiteral("GTEST_"))) environment.remove(variable);
  }
  environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
  environment.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QString::number(ratio));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QString::fromLatin1(kStartedForRatio), QString::number(ratio));
  QProcess child;  // killed and waited for on leaving, whatever happened
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
  const std::string what = "the case on a screen of ratio " + std::to_string(ratio);
  ASSERT_TRUE(child.waitForStarted(30000)) << what << " did not start: " << child.errorString().toStdString();
  const bool finished = child.waitForFinished(60000);
  const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
  ASSERT_TRUE(finished) << what << " did not end within a minute; its output:\n" << output;
  const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                      output.find("[       OK ] " + name.toStdString()) != std::string::npos;
  EXPECT_TRUE(passed) << what << " failed (exit code " << child.exitCode() << "); its output:\n" << output;
}

TEST_P(ViewLogicWavePartialPaint, RepaintsThePartWithTheNewPictureAndLeavesTheRestAsItWas) {
  EnsureQApplication();
  const PartialCase c = GetParam();
  const qreal screenRatio = QGuiApplication::primaryScreen()->devicePixelRatio();
  if (screenRatio != c.ratio) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty(kStartedForRatio))
        << "started for a screen of ratio " << c.ratio << ", the screen's ratio is " << screenRatio;
    if (screenRatio != 1.0) GTEST_SKIP() << "run on a screen of ratio 1";
    RunOnAScreenOfRatio(c.ratio);
    return;
  }
  CapturedView captured(Capture(false));
  LogicAnalyser& analyser = captured.analyser;
  CViewLogicWave& view = captured.view;
  const QSize size(400, 240);
  view.resize(size);
  analyser.SetViewSize(size.width(), size.height());
  analyser.SetTimeScaleIndex(4);
  const int ratio = c.ratio;
  auto full = [&] {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red);
    QPainter painter(&image);
    view.Draw(painter);
    return image;
  };
  analyser.ScrollTo(0);
  const QImage oldPicture = full();
  analyser.ScrollTo(analyser.ScrollMaximum() / 3);
  const QImage newPicture = full();
  analyser.ScrollTo(0);

  // In the view's units, and in the device pixels they cover.
  QRegion part(137, 33, 171, 120);
  if (c.way == PartialWay::kRenderTwoParts) part += QRect(20, 170, 300, 50);
  QRegion devicePart;
  for (const QRect& r : part) devicePart += QRect(r.topLeft() * ratio, r.size() * ratio);
  const std::pair<int, int> changed = Differences(oldPicture, newPicture, devicePart);
  ASSERT_GT(changed.first, 0);
  ASSERT_GT(changed.second, 0);

  QImage painted;
  if (c.way == PartialWay::kRepaintIntoBackingStore) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    ASSERT_TRUE(BackingStorePixels(view) == oldPicture);
    analyser.ScrollTo(analyser.ScrollMaximum() / 3);
    view.repaint(part.boundingRect());
    painted = BackingStorePixels(view);
  } else {
    painted = oldPicture.copy();
    analyser.ScrollTo(analyser.ScrollMaximum() / 3);
    view.render(&painted, part.boundingRect().topLeft(), part);
  }
  EXPECT_EQ(Differences(painted, newPicture, devicePart).first, 0);
  EXPECT_EQ(Differences(painted, oldPicture, devicePart).second, 0);
}

// Painted under a system clip of one rectangle (written straight), the view changes the clip's
// pixels to those the painter draws and no other: views down to one pixel wide or high, an empty
// capture, ratios 1, 1.5, 2 and 3 (at 1.5 the kept background where the size comes out whole),
// clips at the corners, beyond the view's edge and over the labels, the same view resized between
// paints.
TEST(ViewLogicWave, WritesStraightOnlyInsideTheClipAtEverySize) {
  EnsureQApplication();
  for (const int capture : {0, 1, 2}) {  // empty, dense, ordinary
    CapturedView captured(capture == 0 ? std::vector<uint32_t>() : Capture(capture == 1));
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
      for (const QSize size : {QSize(1, 1), QSize(1, 300), QSize(3, 200), QSize(7, 7), QSize(60, 3), QSize(300, 1),
                               QSize(64, 130), QSize(333, 201), QSize(820, 427)}) {
        captured.Show(size, 4);
        captured.analyser.ScrollTo(captured.analyser.ScrollMaximum() / 3);
        auto paint = [&](const QRect& devicePart) {
          QImage image(size * ratio, QImage::Format_RGB32);
          image.setDevicePixelRatio(ratio);
          image.fill(Qt::green);
          if (devicePart.isNull()) {
            QPainter painter(&image);
            painter.setClipRect(QRect(QPoint(0, 0), size));  // through the painter
            captured.view.Draw(painter);
          } else {
            image.paintEngine()->setSystemClip(QRegion(devicePart));
            QPainter painter(&image);
            captured.view.Draw(painter);
          }
          return image;
        };
        const QImage full = paint(QRect());
        for (const QRect part : {QRect(QPoint(0, 0), size), QRect(0, 0, 1, 1),
                                 QRect(size.width() / 2, size.height() / 3, size.width() / 3 + 1, size.height() / 2 + 1),
                                 QRect(size.width() - 1, size.height() - 1, 5, 5), QRect(-3, 10, 8, 40),
                                 QRect(5, 40, 100, 40)}) {
          const QRect devicePart =
              QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toAlignedRect() & full.rect();
          if (devicePart.isEmpty()) continue;
          const QImage painted = paint(devicePart);
          QImage expected(size * ratio, QImage::Format_RGB32);
          expected.fill(Qt::green);
          for (int y = devicePart.top(); y <= devicePart.bottom(); ++y) {
            for (int x = devicePart.left(); x <= devicePart.right(); ++x) expected.setPixel(x, y, full.pixel(x, y));
          }
          const std::pair<int, int> differing = Differences(painted, expected, QRegion(devicePart));
          EXPECT_EQ(differing, std::make_pair(0, 0))
              << "capture " << capture << " ratio " << ratio << " " << size.width() << "x" << size.height() << " part "
              << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RatiosAndWays, ViewLogicWavePartialPaint,
    ::testing::Values(PartialCase{1, PartialWay::kRepaintIntoBackingStore}, PartialCase{1, PartialWay::kRenderOnePart},
                      PartialCase{1, PartialWay::kRenderTwoParts}, PartialCase{2, PartialWay::kRepaintIntoBackingStore},
                      PartialCase{2, PartialWay::kRenderOnePart}, PartialCase{2, PartialWay::kRenderTwoParts}),
    PartialCaseName);

}  // namespace
}  // namespace vq
