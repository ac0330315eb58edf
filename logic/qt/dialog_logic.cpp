/*
 * The Qt window of the logic analyser. It builds the buttons, the data-format radios, the baud and
 * time-scale lists, the blinking edge count, the wave view and its scroll bar. The ControlBinder
 * routes the choice controls through ChoiceSink to LogicAnalyser, whose answers are applied back
 * to the controls. A 250 ms QTimer, started only by a successful Run, asks the analyser for a Tick
 * to repaint, update the count and notice the capture's end. Save and Load go through
 * GetKlgFileChooser, which can be replaced.
 */
#include "logic/qt/dialog_logic.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"
#include "device/usb_link.h"
#include "logic/logic_capture.h"
#include "logic/qt/view_logic_wave.h"

namespace vq {

namespace {

constexpr int kTimerPeriodMs = 250;
const char* const kBaudTexts[] = {"1200", "4800", "9600", "10400", "11520", "12800", "19200"};
const char* const kTimeScaleTexts[] = {"10us", "50us", "100us", "200", "500us",
                                       "1ms",  "2ms",  "5ms",   "10ms"};

// The file dialogs of Save and Load: the name field starts as "*.klg".
bool ChooseKlgFile(bool save, std::string& path) {
  QFileDialog dialog(nullptr, QString(), QString(),
                     Utf8(save ? "Wave File(*.klg)" : "波形文件(*.KLG *.klg)"));
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Puts the pattern in the name field of both dialogs.
  dialog.selectFile(QStringLiteral("*.klg"));
  // On cancel or an empty selection `path` is left untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

class QtKlgFileChooser : public KlgFileChooser {
 public:
  bool ChooseSaveFile(std::string& path) override { return ChooseKlgFile(true, path); }
  bool ChooseOpenFile(std::string& path) override { return ChooseKlgFile(false, path); }
};

// Null means the Qt file dialogs are used.
KlgFileChooser* g_klgChooser = nullptr;

// The edge count as shown (blank on the dark half of the blink) and as heard: a screen reader always
// hears the count itself, never the caption alone. The name is only set when the count moved, so a
// screen reader is not told of a name change at every tick of the blink.
void ShowTriggerCount(QLabel* label, const QString& text, int count) {
  label->setText(text);
  const QString name = QString::number(count);
  if (label->accessibleName() != name) label->setAccessibleName(name);
}

}  // namespace

using namespace logic_ids;

// Hands the choices to the analyser, then lets the window redraw what they change.
class CDialogLogic::ChoiceSink : public ControlEventSink {
 public:
  explicit ChoiceSink(CDialogLogic& dialog) : dialog_(dialog) {}
  UiUpdate OnTextChanged(int id, const std::string& text) override {
    return dialog_.Analyser().OnTextChanged(id, text);
  }
  UiUpdate OnFocusLost(int id, const std::string& text) override {
    return dialog_.Analyser().OnFocusLost(id, text);
  }
  UiUpdate OnClicked(int id, bool checked) override {
    // The analyser takes the choice first, so the redraw and the scroll range read the new value.
    UiUpdate update = dialog_.Analyser().OnClicked(id, checked);
    dialog_.OnChoiceChanged(id);
    return update;
  }
  UiUpdate OnSelectionChanged(int id, int index) override {
    UiUpdate update = dialog_.Analyser().OnSelectionChanged(id, index);
    dialog_.OnChoiceChanged(id);
    return update;
  }

 private:
  CDialogLogic& dialog_;
};

void SetKlgFileChooser(KlgFileChooser* chooser) { g_klgChooser = chooser; }

KlgFileChooser& GetKlgFileChooser() {
  // Built on first use and kept for the program's life; an installed chooser takes precedence.
  static QtKlgFileChooser files;
  return g_klgChooser ? *g_klgChooser : files;
}

CDialogLogic::CDialogLogic(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kLogic).captions),
      analyser_(std::make_unique<LogicAnalyser>()),
      sink_(std::make_unique<ChoiceSink>(*this)) {
  setModal(true);
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerPeriodMs);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  BuildControls();
  // Built after BuildControls, since the ids it binds must already exist; the buttons are
  // connected directly instead.
  binder_ = new ControlBinder(this, *sink_);
  binder_->Bind({kNoParity, kOddParity, kEvenParity, kLin, kBaud, kTimeScale});
  NameFieldsByLabels(this);
  resize(1040, 500);
  // Also called from showEvent on each later showing.
  OnInitDialog();
}

CDialogLogic::~CDialogLogic() {
  timer_->stop();
  delete binder_;  // before the sink it calls
  binder_ = nullptr;
}

void CDialogLogic::BuildControls() {
  // Buttons stack at 33-pixel steps: y = 15, 48, 81, 114, 147.
  auto button = [this](int id, const char* text, int y) {
    auto* b = Numbered(new QPushButton(Utf8(text), this), id);
    b->setGeometry(10, y, 170, 28);
    return b;
  };
  QPushButton* run = button(kRun, "Run", 15);
  run->setDefault(true);
  QPushButton* stop = button(kStop, "Stop", 48);
  QPushButton* exitButton = button(kExit, "Exit", 81);
  QPushButton* save = button(kSaveToFile, "Save to File", 114);
  QPushButton* load = button(kLoadFromFile, "Load From File", 147);
  connect(run, &QPushButton::clicked, this, [this] { OnBnClickedSetAndRun(); });
  connect(stop, &QPushButton::clicked, this, [this] { OnBnClickedStop(); });
  connect(exitButton, &QPushButton::clicked, this, [this] { OnBnClickedExit(); });
  connect(save, &QPushButton::clicked, this, [this] { OnBnClickedSaveToFile(); });
  connect(load, &QPushButton::clicked, this, [this] { OnBnClickedLoadFromFile(); });

  auto* format = new QGroupBox(Utf8("Data Format"), this);
  format->setGeometry(10, 182, 170, 112);
  auto* formatGroup = new QButtonGroup(this);
  const struct {
    int id;
    const char* text;
  } radios[] = {{kNoParity, "8 bit No Parity"}, {kOddParity, "8 bit ODD Parity"},
                {kEvenParity, "8 bit EVEN Parity"}, {kLin, "LIN"}};
  // The group id i is the format index, the same order as kDataFormatRadios.
  for (int i = 0; i < 4; ++i) {
    auto* radio = Numbered(new QRadioButton(Utf8(radios[i].text), format), radios[i].id);
    radio->setGeometry(8, 20 + 22 * i, 155, 20);
    formatGroup->addButton(radio, i);
  }

  auto* baudLabel = new QLabel(Utf8("Baudrate:"), this);
  baudLabel->setGeometry(10, 302, 70, 24);
  QComboBox* baudCombo = Named(MakeCombo(kBaud, kBaudTexts, this), "Baudrate:");
  baudCombo->setGeometry(85, 302, 95, 24);
  baudLabel->setBuddy(baudCombo);

  auto* scale = new QGroupBox(Utf8("Time Scale"), this);
  scale->setGeometry(10, 334, 170, 56);
  QComboBox* timeScaleCombo = Named(MakeCombo(kTimeScale, kTimeScaleTexts, scale), "Time Scale");
  timeScaleCombo->setGeometry(8, 22, 155, 24);

  auto* triggerLabel = new QLabel(Utf8("Trigger Times："), this);
  triggerLabel->setGeometry(10, 398, 170, 20);
  // Announced by the count, on both halves of its blink, labelled by the caption above it.
  triggerCount_ = Numbered(new QLabel(this), kTriggerCount);
  ShowTriggerCount(triggerCount_, QStringLiteral("0"), 0);
  triggerLabel->setBuddy(triggerCount_);
  triggerCount_->setAlignment(Qt::AlignCenter);
  triggerCount_->setGeometry(10, 420, 170, 34);
  QFont countFont(QStringLiteral("Arial"));
  countFont.setPixelSize(24);
  countFont.setBold(true);
  countFont.setItalic(true);
  triggerCount_->setFont(countFont);
  triggerCount_->setAutoFillBackground(true);
  QPalette palette = triggerCount_->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  palette.setColor(QPalette::Window, Qt::white);
  triggerCount_->setPalette(palette);

  view_ = new CViewLogicWave(*analyser_, this);
  // The view's resize has already passed the new size to the analyser, so the visible edges and
  // the scroll maximum are recomputed from it.
  connect(view_, &CViewLogicWave::Resized, this, [this] { UpdateScrollRange(); });
  scrollBar_ = Named(Numbered(new QScrollBar(Qt::Vertical, this), kScrollBar), "Scroll the waveform");
  scrollBar_->setPageStep(1);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    // Ignores the value changes that UpdateScrollRange itself causes.
    if (!settingControls_) OnVScroll(value);
  });
}

void CDialogLogic::OnInitDialog() {
  // The choices go back to their defaults, but the analyser's capture is kept.
  analyser_->ResetChoices();
  ShowChoices();
  // A reopened window shows the capture it kept, and its count.
  ShowTriggerCount(triggerCount_, QString::number(analyser_->Count()), analyser_->Count());
  UpdateDeviceStatus();
  UpdateScrollRange();
  RepaintView();
}

void CDialogLogic::showEvent(QShowEvent* event) {
  ConsoleDialog::showEvent(event);
  // A spontaneous show (the window system restoring the window) keeps the current state.
  if (!event->spontaneous()) OnInitDialog();
}

void CDialogLogic::ShowChoices() {
  if (binder_) binder_->Apply(analyser_->ShowChoices());
}

void CDialogLogic::RepaintView() {
  if (view_) view_->update();
}

void CDialogLogic::resizeEvent(QResizeEvent* event) {
  ConsoleDialog::resizeEvent(event);
  const int cx = width();
  const int cy = height();
  // The left column takes 190 pixels; the view leaves room for the scroll bar on the right and the
  // ruler below. At 1040x500 the view is 820x427 at (190, 15) and the scroll bar is at x = 1011.
  view_->setGeometry(190, 15, std::max(60, cx - 220), std::max(60, cy - 73));
  scrollBar_->setGeometry(cx - 29, 15, 20, std::max(60, cy - 73));
  update();
}

void CDialogLogic::paintEvent(QPaintEvent* event) {
  ConsoleDialog::paintEvent(event);
  // The time ruler under the view: a long tick every 10 units, a middle one every 5.
  QPainter painter(this);
  const QRect r = view_->geometry();
  const int bottom = r.bottom() + 1;
  // Ticks every 5 pixels from the view's left + 5. At i = 0 (x + 5) a 35-pixel tick labelled 0, at
  // i = 5 (x + 30) a 30-pixel tick, at i = 10 (x + 55) a 35-pixel tick labelled 1. The labelled
  // ticks fall under the view's grid lines at 5, 55, 105 and so on.
  for (int i = 0, x = r.left() + 5; x <= r.right(); ++i, x += 5) {
    const int length = i % 10 == 0 ? 35 : (i % 5 == 0 ? 30 : 25);
    painter.drawLine(x, bottom + 5, x, bottom + length);
    if (i % 10 == 0) {
      painter.drawText(x - 5, bottom + 37 + painter.fontMetrics().ascent(), QString::number(i / 10));
    }
  }
}

QString CDialogLogic::ExitRefusalCaption() const { return QStringLiteral("Please Stop Device,then Exit "); }
QString CDialogLogic::CloseRefusalCaption() const {
  return QStringLiteral("Please Stop Device,then Exit ");
}

void CDialogLogic::OnBnClickedSetAndRun() {
  // The timer is started only through Run's callback, so a refused Run leaves it stopped. A new
  // capture clears the buffer and the view returns to its start, so the range is shown again.
  if (analyser_->Run([this] { timer_->start(); })) {
    UpdateScrollRange();
    RepaintView();
  }
  // The status is refreshed whether or not the capture started.
  UpdateDeviceStatus();
}

void CDialogLogic::OnBnClickedStop() {
  if (!analyser_->Capturing()) return;
  analyser_->Stop();
  // The timer keeps running; its next tick reports the end, then stops the timer and refreshes the
  // scroll range.
  UpdateDeviceStatus();
}

bool CDialogLogic::TimerActive() const { return timer_->isActive(); }

void CDialogLogic::OnTimer() {
  const LogicAnalyser::Tick tick = analyser_->OnTimer();
  if (tick.repaint) RepaintView();
  // Sent on every tick: countText is empty on the dark half of the blink, while the count stays
  // for the accessible name.
  ShowTriggerCount(triggerCount_, QString::fromStdString(tick.countText), tick.count);
  if (tick.ended) {
    timer_->stop();
    // The final count sets the final scroll range.
    UpdateScrollRange();
    RepaintView();
    UpdateDeviceStatus();
  }
}

void CDialogLogic::OnChoiceChanged(int id) {
  // Only a new time scale changes the scroll range (and returns the view to its start); baud and
  // format change only the decoding shown.
  if (id == kTimeScale) UpdateScrollRange();
  RepaintView();
  if (id == kBaud || id == kTimeScale) view_->setFocus();
}

void CDialogLogic::UpdateScrollRange() {
  // The flag stays set while the range and value are written, so valueChanged does not call
  // OnVScroll.
  settingControls_ = true;
  const int maximum = analyser_->ScrollMaximum();
  scrollBar_->setRange(0, maximum);
  scrollBar_->setPageStep(1);
  scrollBar_->setValue(analyser_->ScrollPosition());
  // Disabled while every edge fits in the view.
  scrollBar_->setEnabled(analyser_->Count() > analyser_->VisibleEdges());
  settingControls_ = false;
}

void CDialogLogic::OnVScroll(int position) {
  // The analyser clamps the position and maps it to the first edge shown.
  analyser_->ScrollTo(position);
  RepaintView();
}

// Save shows its own messages; nothing shown changes.
void CDialogLogic::OnBnClickedSaveToFile() { analyser_->Save(GetKlgFileChooser()); }

void CDialogLogic::OnBnClickedLoadFromFile() {
  // A cancelled or refused load changes nothing, so nothing is refreshed.
  if (!analyser_->Load(GetKlgFileChooser())) return;
  // A loaded file brings its own baud and data format, so the controls are shown again.
  ShowChoices();
  ShowTriggerCount(triggerCount_, QString::number(analyser_->Count()), analyser_->Count());
  UpdateScrollRange();
  RepaintView();
}

}  // namespace vq
