// The monitor list in the main dialog: only the page's rows exist, the list timer jumps to the
// newest page, the scroll bar and the wheel move the page, the layout sets the rows per page, and
// a double-click opens the detail dialog.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <climits>
#include <set>

#include "app/qt/detail_dialog.h"
#include "app/qt/dialog_font.h"
#include "app/qt/edit_hex.h"
#include "app/qt/list_message.h"
#include "app/qt/main_dialog.h"
#include "app/trace_text.h"
#include "device/frame_layouts.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

class MonitorTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    main_ = std::make_unique<CDialogMainA>();
    main_->resize(1000, 800);  // (800 - 90) / 14 - 3 = 47 rows
    main_->show();
  }
  void TearDown() override {
    main_.reset();
    AppQtTest::TearDown();
  }

  CListMessage* List() { return main_->List(); }
  QString Cell(int row, int column) { return List()->item(row, column)->text(); }
  int FirstShownNumber() { return Cell(0, 0).toInt(); }

  std::unique_ptr<CDialogMainA> main_;
};

TEST_F(MonitorTest, LayoutPlacesControlsAndSetsRowsPerPage) {
  EXPECT_EQ(g_TraceRowsPerPage.load(), 47);
  EXPECT_EQ(List()->geometry(), QRect(5, 0, 970, 710));
  EXPECT_EQ(main_->ScrollBar()->geometry(), QRect(975, 0, 20, 710));
  EXPECT_EQ(main_->Button(1007)->geometry(), QRect(15, 720, 145, 30));
  EXPECT_EQ(main_->Button(1014)->geometry(), QRect(620, 760, 80, 30));
  EXPECT_EQ(main_->Button(1015)->geometry(), QRect(900, 730, 80, 50));
  EXPECT_EQ(main_->Button(1017)->geometry(), QRect(800, 730, 80, 50));
  EXPECT_EQ(main_->Button(1003)->text(), "ISO14230(KWP2000)");

  // All fourteen: row 1 at height - 80, row 2 at height - 40, the two large ones at the right.
  struct ButtonPlace {
    int id;
    const char* text;
    QRect geometry;
  };
  const ButtonPlace places[] = {
      {1007, "J1850-VPW", {15, 720, 145, 30}},        {1008, "J1850-PWM", {180, 720, 120, 30}},
      {1006, "ISO15765", {320, 720, 80, 30}},         {1009, "J1939", {420, 720, 80, 30}},
      {1010, "VW TP2.0", {520, 720, 80, 30}},         {1013, "SCI", {620, 720, 80, 30}},
      {1003, "ISO14230(KWP2000)", {15, 760, 145, 30}}, {1004, "9141(USER MOD)", {180, 760, 120, 30}},
      {1005, "KW1281", {320, 760, 80, 30}},           {1011, "J1708", {420, 760, 80, 30}},
      {1160, "LIN", {520, 760, 80, 30}},              {1014, "UART Test", {620, 760, 80, 30}},
      {1015, "OBD Simu", {900, 730, 80, 50}},         {1017, "K Logic", {800, 730, 80, 50}},
  };
  const QFont dialogFont = DialogFont();
  for (const ButtonPlace& place : places) {
    QPushButton* button = main_->Button(place.id);
    ASSERT_NE(button, nullptr) << place.id;
    EXPECT_EQ(button->objectName(), QString::number(place.id));
    EXPECT_EQ(button->text(), place.text) << place.id;
    EXPECT_EQ(button->geometry(), place.geometry) << place.id;
    // The dialog font on the thirteen console buttons, not on K Logic.
    EXPECT_EQ(button->font() == dialogFont, place.id != 1017) << place.id;
  }
  EXPECT_EQ(List()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  ASSERT_EQ(List()->columnCount(), 8);
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(List()->horizontalHeaderItem(column)->text(),
              QString::fromUtf8(kTraceColumns[column].header));
    EXPECT_EQ(List()->columnWidth(column), kTraceColumns[column].width);
  }

  main_->resize(1000, 400);
  EXPECT_EQ(g_TraceRowsPerPage.load(), (400 - 90) / 14 - 3);
}

// Tab goes through the console buttons as they stand: row 1, row 2, then OBD Simu and K Logic.
TEST_F(MonitorTest, TabGoesThroughTheConsoleButtonsInTheirOrder) {
  const QStringList expected = {"1007", "1008", "1006", "1009", "1010", "1013", "1003",
                                "1004", "1005", "1011", "1160", "1014", "1015", "1017"};
  QStringList order;
  for (QWidget* w = main_->nextInFocusChain(); w != main_.get(); w = w->nextInFocusChain()) {
    if (qobject_cast<QPushButton*>(w) && w->parentWidget() == main_.get()) order << w->objectName();
  }
  EXPECT_EQ(order, expected);
}

TEST_F(MonitorTest, ListTimerJumpsToTheNewestPageWithOnlyItsRows) {
  AppendRecords(3);
  main_->OnTimer();
  EXPECT_EQ(List()->rowCount(), 3);  // fewer records than a page
  EXPECT_EQ(g_TraceTopRow.load(), 0);

  AppendRecords(97);
  main_->OnTimer();
  ASSERT_EQ(List()->rowCount(), 47);
  EXPECT_EQ(g_TraceTopRow.load(), 53);
  EXPECT_EQ(FirstShownNumber(), 54);
  EXPECT_EQ(Cell(46, 0), "100");
  EXPECT_EQ(Cell(0, 3), " +0");
  EXPECT_EQ(Cell(1, 3), " +10");
  // The thumb is at the end.
  EXPECT_EQ(main_->ScrollBar()->value(), main_->ScrollBar()->maximum());
  EXPECT_EQ(main_->ScrollBar()->value(), 53);

  // Sent rows in red, received ones in black, on white.
  const MessageRecord& first = g_TraceRecords[53];
  const QColor expected = first.direction == 0 ? QColor(255, 0, 0) : QColor(0, 0, 0);
  EXPECT_EQ(List()->item(0, 6)->foreground().color(), expected);
  EXPECT_EQ(List()->item(0, 6)->background().color(), QColor(255, 255, 255));

  // A tick without new records leaves a scrolled page where it is.
  main_->OnVScroll(QAbstractSlider::SliderPageStepSub);
  main_->OnTimer();
  EXPECT_EQ(g_TraceTopRow.load(), 6);
}

// Once the ring is full its count stays at 100000; the timer still follows the newest records,
// and a tick with nothing new leaves a scrolled page where it is.
TEST_F(MonitorTest, ListTimerFollowsTheNewestRecordsWithAFullRing) {
  AppendRecords(kTraceCapacity);
  main_->OnTimer();
  EXPECT_EQ(Cell(46, 0), "100000");
  for (int tick = 1; tick <= 3; ++tick) {
    AppendRecords(10);
    main_->OnTimer();
    ASSERT_EQ(g_TraceCount.load(), kTraceCapacity);
    EXPECT_EQ(Cell(46, 0), QString::number(kTraceCapacity + 10 * tick)) << tick;
    EXPECT_EQ(FirstShownNumber(), kTraceCapacity + 10 * tick - 46) << tick;
    EXPECT_EQ(main_->ScrollBar()->value(), main_->ScrollBar()->maximum()) << tick;
  }
  main_->OnVScroll(QAbstractSlider::SliderPageStepSub);
  const int scrolled = FirstShownNumber();
  main_->OnTimer();
  EXPECT_EQ(FirstShownNumber(), scrolled);
}

// Record numbers start again above the capacity after the last one (or after the top of int32,
// for a ring opened from an older file): every row still opens its own record.
TEST_F(MonitorTest, RowsAcrossTheNumbersWrapOpenDistinctRecords) {
  for (const int32_t sequence : {kTraceLastNumber - 19, INT32_MAX - 19}) {
    TraceRingState full;
    full.count = kTraceCapacity;
    full.rowsPerPage = g_TraceRowsPerPage.load();
    full.sequence = sequence;
    full.startIndex = full.writeIndex = (sequence - 1) % kTraceCapacity;
    StoreTraceState(full);
    AppendRecords(40);  // data byte 2 is the append's position, 0..39
    g_TraceTopRow = kTraceCapacity;
    main_->RefreshTrace();  // the newest page
    ASSERT_EQ(List()->rowCount(), 47);
    std::set<int32_t> numbers;
    for (int row = 7; row < 47; ++row) {
      MessageRecord record{};
      ASSERT_TRUE(List()->RecordForRow(row, record)) << row;
      EXPECT_EQ(QString::number(record.number), Cell(row, 0)) << sequence << " row " << row;
      EXPECT_EQ(record.data[2], row - 7) << sequence << " row " << row;
      numbers.insert(record.number);
    }
    EXPECT_EQ(numbers.size(), 40u) << sequence;
  }
}

TEST_F(MonitorTest, ScrollBarAndWheelMoveThePage) {
  AppendRecords(100);
  main_->OnTimer();
  QScrollBar* bar = main_->ScrollBar();

  struct Step {
    QAbstractSlider::SliderAction action;
    int expectedTop;
  };
  const Step steps[] = {
      {QAbstractSlider::SliderSingleStepSub, 52}, {QAbstractSlider::SliderPageStepSub, 5},
      {QAbstractSlider::SliderPageStepSub, 0},    {QAbstractSlider::SliderSingleStepAdd, 1},
      {QAbstractSlider::SliderPageStepAdd, 48},   {QAbstractSlider::SliderPageStepAdd, 53},
      {QAbstractSlider::SliderSingleStepAdd, 53},
  };
  for (const Step& step : steps) {
    bar->triggerAction(step.action);
    EXPECT_EQ(g_TraceTopRow.load(), step.expectedTop) << step.action;
    EXPECT_EQ(bar->value(), step.expectedTop) << step.action;
    EXPECT_EQ(FirstShownNumber(), step.expectedTop + 1) << step.action;
  }

  // Dragging the thumb.
  bar->setSliderPosition(20);
  EXPECT_EQ(g_TraceTopRow.load(), 20);
  EXPECT_EQ(FirstShownNumber(), 21);

  // The wheel on the list goes to the dialog: 5 rows per notch, towards newer records when
  // turned towards the user, stopping at the last full page.
  auto wheel = [this](int delta) {
    QWidget* viewport = List()->viewport();
    const QPointF at(10, 10);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(-120);
  EXPECT_EQ(g_TraceTopRow.load(), 25);
  wheel(120);
  wheel(120);
  EXPECT_EQ(g_TraceTopRow.load(), 15);
  EXPECT_EQ(bar->value(), 15);
  for (int i = 0; i < 10; ++i) wheel(-120);
  EXPECT_EQ(g_TraceTopRow.load(), 53);
  EXPECT_EQ(FirstShownNumber(), 54);
}

TEST_F(MonitorTest, DoubleClickOpensTheRecordInTheDetailDialog) {
  AppendRecords(5);
  main_->OnTimer();
  QString number, data, caption;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CDialogShowMessageDetail*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    caption = dialog->windowTitle();
    number = dialog->findChild<QLabel*>("1283")->text();
    data = dialog->findChild<QPlainTextEdit*>("1011")->toPlainText();
    dialog->findChild<QPushButton*>("2")->click();
  });
  List()->OnDblClk(2);
  EXPECT_EQ(caption, "Show Message Detail");
  EXPECT_EQ(number, "3");
  const TraceDetailTexts expected = FormatTraceDetail(g_TraceRecords[2]);
  EXPECT_EQ(data.toStdString(), expected.data);

  // A row that does not exist opens nothing.
  List()->OnDblClk(7);
}

TEST_F(MonitorTest, DoubleClickFindsTheRecordFromTheNumberInTheFirstColumn) {
  AppendRecords(5);
  main_->OnTimer();
  // The record of number n is at index n - 1: below 1 it is index 0, past the ring it wraps.
  struct Case {
    const char* shown;
    int32_t expectedNumber;  // 0: no record
  };
  const Case cases[] = {{"3", 3}, {"1", 1}, {"0", 1}, {"-7", 1}, {"100004", 4}, {"200002", 2},
                        {"", 0},  {"x", 0}};
  for (const Case& c : cases) {
    List()->item(0, 0)->setText(QString::fromLatin1(c.shown));
    MessageRecord record{};
    EXPECT_EQ(List()->RecordForRow(0, record), c.expectedNumber != 0) << c.shown;
    if (c.expectedNumber != 0) {
      EXPECT_EQ(record.number, c.expectedNumber) << c.shown;
    }
  }
  MessageRecord record{};
  EXPECT_FALSE(List()->RecordForRow(5, record));
}

TEST(DetailDialogTest, ShowsTheFieldsOfAnExtendedCanFrame) {
  EnsureQApplication();
  MessageRecord record{};
  record.number = 12;
  record.direction = 1;
  record.busType = 0;
  const uint8_t bytes[] = {1, 2, 3};
  CanFrameImage::Extended(0x18DB33F1, 3, bytes).Encode(record.data);
  CDialogShowMessageDetail dialog(record);
  auto text = [&dialog](const char* id) { return dialog.findChild<QLabel*>(id)->text(); };
  EXPECT_EQ(dialog.objectName(), "166");
  QStringList captions;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->objectName().isEmpty()) captions << label->text();
  }
  EXPECT_EQ(captions, (QStringList{"SN:", "Direction:", "BUS:", "Header (ID):", "DLC:", "CRC:",
                                   "Data :"}));
  EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "<Back");
  EXPECT_NE(dialog.findChild<CEditHexMulti*>("1011"), nullptr);
  EXPECT_EQ(text("1283"), "12");
  EXPECT_EQ(text("1284"), "IN");
  EXPECT_EQ(text("1285"), "CAN");
  EXPECT_EQ(text("1007"), " 18 DB 33 F1");
  EXPECT_EQ(text("1286"), "3");
  EXPECT_EQ(text("1287"), "-");
  EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("1011")->toPlainText(), "01 02 03 ");
}

TEST(DetailDialogTest, ShowsAWholeLineOfDataWithoutScrollingSideways) {
  EnsureQApplication();
  MessageRecord record{};
  record.number = 1;
  record.direction = 1;
  record.busType = 1;
  record.info = 40;  // a 40-byte UART-engine frame: one full line of 32 bytes and a short one
  for (uint8_t i = 0; i < 40; ++i) record.data[i] = i;
  CDialogShowMessageDetail dialog(record);
  dialog.show();
  QApplication::processEvents();
  auto* data = dialog.findChild<QPlainTextEdit*>("1011");
  ASSERT_TRUE(data->toPlainText().contains(QStringLiteral("1F")));
  EXPECT_EQ(data->horizontalScrollBar()->maximum(), 0);
  EXPECT_LE(dialog.width(), 1366);
}

}  // namespace
}  // namespace vq::test
