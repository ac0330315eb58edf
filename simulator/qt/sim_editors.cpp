#include "simulator/qt/sim_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"

namespace vq {

namespace {

ModalRunner& Runner() {
  static ModalRunner runner;
  return runner;
}

QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* button = Numbered(new QPushButton(Utf8(text), parent), id);
  button->setAutoDefault(false);
  return button;
}

// A label and its control, the control named after the label for screen readers.
template <typename W>
W* Labelled(QGridLayout* grid, int row, int column, const char* label, W* control) {
  auto* text = new QLabel(Utf8(label), control->parentWidget());
  text->setBuddy(control);
  control->setAccessibleName(Utf8(label));
  grid->addWidget(text, row, column);
  grid->addWidget(control, row, column + 1);
  return control;
}

QComboBox* Combo(int id, std::initializer_list<const char*> items, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (const char* item : items) combo->addItem(Utf8(item));
  return combo;
}

}  // namespace

int RunModal(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }
void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

// ---- Load Data From ItemList ---------------------------------------------------------------------

CDialogAddAckFromList::CDialogAddAckFromList(QWidget* parent) : QDialog(parent) {
  using namespace ack_from_list_ids;
  setWindowTitle(Utf8(ack_from_list_texts::kCaption));
  auto* grid = new QGridLayout(this);
  auto* shared = Combo(kSharedCount, {}, this);
  for (const char* item : ack_from_list_texts::kSharedCountItems) shared->addItem(Utf8(item));
  Labelled(grid, 0, 0, "Bytes Count  shared All of Repond Frame", shared);
  Labelled(grid, 1, 0, "SN:  From", MakeDigitsEdit(kFrom, kSnEditMaxLength, this));
  Labelled(grid, 2, 0, "to", MakeDigitsEdit(kTo, kSnEditMaxLength, this));
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = Button(kOk, "OK", this);
  QPushButton* cancel = Button(kCancel, "Cancel", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, &CDialogAddAckFromList::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  binder_->Apply(logic_.OnInitDialog());
}

CDialogAddAckFromList::~CDialogAddAckFromList() {
  delete binder_;  // before the controls, so a last focus-out never reaches the logic
  binder_ = nullptr;
}

void CDialogAddAckFromList::OnOK() {
  UiUpdate refusal;
  if (logic_.OnOK(&refusal)) {
    accept();
  } else {
    binder_->Apply(refusal);
  }
}

// ---- Edit Repond Frame Data -----------------------------------------------------------------------

CDialogEitRepondFrame::CDialogEitRepondFrame(QWidget* parent) : QDialog(parent) {
  using namespace respond_frame_ids;
  setWindowTitle(Utf8(respond_frame_texts::kCaption));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QGridLayout;
  auto* enable = Combo(kEnable, {}, this);
  for (const char* item : respond_frame_texts::kEnableItems) enable->addItem(Utf8(item));
  Labelled(top, 0, 0, "Current Item :", enable);
  layout->addLayout(top);

  auto* requestGroup = new QGroupBox(QStringLiteral("Request Sevice"), this);
  auto* request = new QGridLayout(requestGroup);
  auto* requestEdit = MakeHexEdit(kRequest, 0, requestGroup);
  requestEdit->setAccessibleName(requestGroup->title());
  request->addWidget(requestEdit, 0, 0);
  request->addWidget(Numbered(new QLabel(QStringLiteral("Maximum 7 Bytes  Length="), requestGroup), kRequestLength), 0, 1);
  layout->addWidget(requestGroup);

  auto* respond = new QGridLayout;
  Labelled(respond, 0, 0, "ACK.SID/PID/DATA:", MakeHexEdit(kAck, 0, this));
  auto* count = Combo(kMessageCount, {}, this);
  for (const char* item : respond_frame_texts::kMessageCountItems) count->addItem(Utf8(item));
  count->setEnabled(false);
  Labelled(respond, 1, 0, "Respond Message CNT:", count);
  Labelled(respond, 2, 0, "Byte Count each Frm (Exclusive CAN):",
           Combo(kFrameLength, {"1", "2", "3", "4", "5", "6", "7", "8"}, this));
  QFont messageFont(Utf8("宋体"));
  messageFont.setPixelSize(13);
  for (int row = 0; row < 2; ++row) {
    const int id = row == 0 ? kMessage1 : kMessage2;
    auto* message = Numbered(new CEditHexMulti(this), id);
    message->setFont(messageFont);
    message->setMaximumHeight(90);
    Labelled(respond, 3 + 2 * row, 0, row == 0 ? "Message  1: " : "Message  2: ", message);
    auto* length = Numbered(new QLineEdit(this), row == 0 ? kMessage1Length : kMessage2Length);
    length->setEnabled(false);
    Labelled(respond, 4 + 2 * row, 0, row == 0 ? "M1 Length: " : "M2 Length: ", length);
  }
  auto* note = Numbered(new QLineEdit(this), kNote);
  note->setMaxLength(126);
  Labelled(respond, 7, 0, "Note:", note);
  layout->addLayout(respond);

  auto* protocols = new QGroupBox(QStringLiteral("Repond to  Protocols"), this);
  auto* checks = new QGridLayout(protocols);
  for (int bit = 0; bit < kEcuSimBusCount; ++bit) {
    auto* box = Numbered(new QCheckBox(Utf8(kEcuSimProtocolTexts[bit]), protocols), kProtocols[bit]);
    checks->addWidget(box, bit / 4, bit % 4);
  }
  layout->addWidget(protocols);

  auto* buttons = new QHBoxLayout;
  QPushButton* modify = Button(kModify, "Modify", this);
  QPushButton* add = Button(kAddNewItem, "Add New Item", this);
  QPushButton* clear = Button(kClearAll, "Clear All", this);
  QPushButton* input = Button(kInputFromList, "Input From Main Item List", this);
  QPushButton* cancel = Button(kCancel, "Cancel", this);
  for (QPushButton* b : {modify, add, clear, input, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(modify, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedModify);
  connect(add, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedAddNewItem);
  connect(clear, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedClearAll);
  connect(input, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedInputFromList);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
}

CDialogEitRepondFrame::~CDialogEitRepondFrame() {
  delete binder_;
  binder_ = nullptr;
}

void CDialogEitRepondFrame::Apply(const UiUpdate& update) {
  // The multi-line edits break their lines with "\n".
  UiUpdate shown = update;
  for (auto& [id, text] : shown.texts) {
    if (id != respond_frame_ids::kMessage1 && id != respond_frame_ids::kMessage2) continue;
    std::string lines;
    for (char c : text) {
      if (c != '\r') lines += c;
    }
    text = lines;
  }
  binder_->Apply(shown);
}

void CDialogEitRepondFrame::OnInitDialog() {
  if (initialised_) return;
  initialised_ = true;
  Apply(logic_.OnInitDialog());
}

void CDialogEitRepondFrame::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDialogEitRepondFrame::OnBnClickedModify() {
  UiUpdate refusal;
  if (logic_.OnBnClickedModify(&refusal)) {
    accept();
  } else {
    Apply(refusal);
  }
}

void CDialogEitRepondFrame::OnBnClickedAddNewItem() {
  UiUpdate refusal;
  if (logic_.OnBnClickedAddNewItem(&refusal)) {
    accept();
  } else {
    Apply(refusal);
  }
}

void CDialogEitRepondFrame::OnBnClickedClearAll() { Apply(logic_.OnBnClickedClearAll()); }

void CDialogEitRepondFrame::OnBnClickedInputFromList() {
  CDialogAddAckFromList list(this);
  if (RunModal(list) == QDialog::Accepted) Apply(logic_.ApplyCollected(list.Logic().Collected()));
}

// ---- Set ECU Simulation Parameter -----------------------------------------------------------------

CDialogSetEcuPara::CDialogSetEcuPara(QWidget* parent) : QDialog(parent) {
  using namespace ecu_params_ids;
  setWindowTitle(Utf8(ecu_params_texts::kCaption));
  auto* layout = new QVBoxLayout(this);

  // Which group and column each control stands in.
  auto* kline = new QGroupBox(QStringLiteral("ISO9141/ ISO14230  Protocol Parameter"), this);
  auto* klineGrid = new QGridLayout(kline);
  klineGrid->addWidget(new QLabel(QStringLiteral("K Line Gernal Para"), kline), 0, 0, 1, 2);
  klineGrid->addWidget(new QLabel(QStringLiteral("ISO9141-2"), kline), 0, 2, 1, 2);
  klineGrid->addWidget(new QLabel(QStringLiteral("ISO14230"), kline), 0, 4, 1, 2);
  auto* j1850 = new QGroupBox(QStringLiteral("J1850 Protocol Parameter --(Must Set KYZZ for SAE J1708 )"), this);
  auto* j1850Grid = new QGridLayout(j1850);
  auto* can = new QGroupBox(QStringLiteral("ISO15765 Protocol Parameter"), this);
  auto* canGrid = new QGridLayout(can);

  const std::vector<int> general = {kBaudrate, kP1, kP2, kTesterPresent};
  const std::vector<int> iso9141 = {kFrameLength, kReceiveHeader, kRespondHeader, kFiveBaudAddress, kKeyWords};
  const std::vector<int> iso14230 = {kFunctionalAddress, kPhysicalAddress, kTargetAddress, kInitAddress,
                                     kSlowKeyWords,      kFastInitLow,     kFrameFormat};
  auto columnOf = [&](int id, int& row) -> int {
    for (size_t i = 0; i < general.size(); ++i) if (general[i] == id) { row = static_cast<int>(i) + 1; return 0; }
    for (size_t i = 0; i < iso9141.size(); ++i) if (iso9141[i] == id) { row = static_cast<int>(i) + 1; return 2; }
    for (size_t i = 0; i < iso14230.size(); ++i) if (iso14230[i] == id) { row = static_cast<int>(i) + 1; return 4; }
    return -1;
  };
  int j1850Index = 0;
  int canIndex = 0;
  for (int i = 0; i < kEcuParamControlCount; ++i) {
    const EcuParamControl& c = kEcuParamControls[i];
    int row = 0;
    const int column = columnOf(c.id, row);
    QWidget* parentBox = column >= 0 ? kline : (c.id >= kVpwPhysicalRequest && c.id <= kPwmPhysicalResponse) &&
                                                       c.id != kCanBaudrate && c.id != kDlcFormat
                                                   ? j1850
                                                   : can;
    if (c.id == kCanBaudrate || c.id == kDlcFormat) parentBox = can;
    QWidget* control = nullptr;
    switch (c.kind) {
      case EcuParamControl::kCombo: {
        auto* combo = Numbered(new QComboBox(parentBox), c.id);
        auto add = [combo](const char* const* items, int n) {
          for (int k = 0; k < n; ++k) combo->addItem(Utf8(items[k]));
        };
        if (c.id == kBaudrate) add(ecu_params_texts::kBaudrateItems, 2);
        if (c.id == kFrameLength) add(ecu_params_texts::kFrameLengthItems, 2);
        if (c.id == kFrameFormat) add(ecu_params_texts::kFrameFormatItems, 3);
        if (c.id == kCanBaudrate) add(ecu_params_texts::kCanBaudrateItems, 2);
        if (c.id == kDlcFormat) add(ecu_params_texts::kDlcFormatItems, 2);
        control = combo;
        break;
      }
      case EcuParamControl::kDecimal:
        control = MakeDigitsEdit(c.id, c.maxLength, parentBox);
        break;
      case EcuParamControl::kHex:
        control = MakeHexEdit(c.id, c.maxLength, parentBox);
        break;
    }
    if (parentBox == kline) {
      Labelled(klineGrid, row, column, c.label, control);
    } else if (parentBox == j1850) {
      Labelled(j1850Grid, j1850Index / 2, (j1850Index % 2) * 2, c.label, control);
      ++j1850Index;
    } else {
      Labelled(canGrid, canIndex / 2, (canIndex % 2) * 2, c.label, control);
      ++canIndex;
    }
  }
  const int j1850Rows = (j1850Index + 1) / 2;
  j1850Grid->addWidget(Numbered(new QLabel(j1850), kVpwSummary), j1850Rows, 0, 1, 4);
  j1850Grid->addWidget(Numbered(new QLabel(j1850), kPwmSummary), j1850Rows + 1, 0, 1, 4);
  layout->addWidget(kline);
  layout->addWidget(j1850);
  layout->addWidget(can);

  auto* buttons = new QHBoxLayout;
  QPushButton* defaults = Button(kObd2Default, "OBD2 Default", this);
  QPushButton* ok = Button(kOk, "OK", this);
  QPushButton* cancel = Button(kCancel, "Cancel", this);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(defaults, &QPushButton::clicked, this, &CDialogSetEcuPara::OnBnClickedObd2Default);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CDialogSetEcuPara::reject);

  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
}

CDialogSetEcuPara::~CDialogSetEcuPara() {
  delete binder_;
  binder_ = nullptr;
}

void CDialogSetEcuPara::UpdateControls() { binder_->Apply(logic_.UpdateControls()); }

void CDialogSetEcuPara::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    UpdateControls();
  }
  QDialog::showEvent(event);
}

void CDialogSetEcuPara::OnBnClickedObd2Default() { binder_->Apply(logic_.OnBnClickedObd2Default()); }

void CDialogSetEcuPara::reject() {
  if (logic_.OnBnClickedCancel()) QDialog::reject();
}

}  // namespace vq
