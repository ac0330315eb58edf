/*
 * Builds the simulator's three editor dialogs: items collected from a list, a respond frame, and
 * the ECU parameters. Each dialog lays out controls that carry ids and hands them to a
 * ControlBinder over its logic object, which supplies the values shown. Button handlers ask the
 * logic first: a true result closes the dialog with accept, and otherwise the refusal UiUpdate is
 * shown while the dialog stays open. RunModal is the one way these dialogs run modally, so a
 * runner installed with SetModalRunner can replace exec for all of them. Each destructor deletes
 * its binder before Qt removes the child controls.
 */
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
#include "app/qt/form.h"

namespace vq {

namespace {

// The default runner is empty, which makes RunModal fall back to exec.
ModalRunner& Runner() {
  static ModalRunner runner;
  return runner;
}

// An ECU parameter's combo box with its choices.
QComboBox* EcuParamCombo(int id, QWidget* parent) {
  using namespace ecu_params_ids;
  using namespace ecu_params_texts;
  // Five ids have choice lists; any other combo id gets an empty combo.
  switch (id) {
    case kBaudrate:
      return MakeCombo(id, kBaudrateItems, parent);
    case kFrameLength:
      return MakeCombo(id, kFrameLengthItems, parent);
    case kFrameFormat:
      return MakeCombo(id, kFrameFormatItems, parent);
    case kCanBaudrate:
      return MakeCombo(id, kCanBaudrateItems, parent);
    case kDlcFormat:
      return MakeCombo(id, kDlcFormatItems, parent);
    default:
      return MakeCombo(id, {}, parent);
  }
}

}  // namespace

// A runner must return a dialog result code, because callers compare it with QDialog::Accepted.
int RunModal(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }
// Replaces the runner for every later RunModal call, in every dialog.
void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

// ---- Load Data From ItemList ---------------------------------------------------------------------

CDialogAddAckFromList::CDialogAddAckFromList(QWidget* parent) : QDialog(parent) {
  using namespace ack_from_list_ids;
  setWindowTitle(Utf8(ack_from_list_texts::kCaption));
  auto* grid = new QGridLayout(this);
  // A combo of four numbers, followed by From and To decimal edits, each limited to
  // kSnEditMaxLength characters.
  AddLabelled(grid, 0, 0, "Bytes Count  shared All of Repond Frame",
              MakeNumberCombo(kSharedCount, 4, this), FieldName::kAsLabel);
  AddLabelled(grid, 1, 0, "SN:  From", MakeDecimalEdit(kFrom, kSnEditMaxLength, this), FieldName::kAsLabel);
  AddLabelled(grid, 2, 0, "to", MakeDecimalEdit(kTo, kSnEditMaxLength, this), FieldName::kAsLabel);
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = MakeButton(kOk, "OK", this);
  QPushButton* cancel = MakeButton(kCancel, "Cancel", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, &CDialogAddAckFromList::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The binder is made after every control exists, so BindAll finds each id. The initial values
  // from OnInitDialog are applied last, once the fields are named.
  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  NameFieldsByLabels(this);
  binder_->Apply(logic_.OnInitDialog());
}

CDialogAddAckFromList::~CDialogAddAckFromList() {
  delete binder_;  // before the controls, so a last focus-out never reaches the logic
  binder_ = nullptr;
}

void CDialogAddAckFromList::OnOK() {
  UiUpdate refusal;
  // Closes only when the logic accepts the entries; otherwise the refusal is shown and the dialog
  // stays open.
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
  AddLabelled(top, 0, 0, "Current Item :", MakeCombo(kEnable, respond_frame_texts::kEnableItems, this),
              FieldName::kAsLabel);
  layout->addLayout(top);

  auto* requestGroup = new QGroupBox(QStringLiteral("Request Sevice"), this);
  auto* request = new QGridLayout(requestGroup);
  request->addWidget(Named(MakeHexEdit(kRequest, 0, requestGroup), requestGroup->title()), 0, 0);
  request->addWidget(Numbered(new QLabel(QStringLiteral("Maximum 7 Bytes  Length="), requestGroup), kRequestLength), 0, 1);
  layout->addWidget(requestGroup);

  auto* respond = new QGridLayout;
  AddLabelled(respond, 0, 0, "ACK.SID/PID/DATA:", MakeHexEdit(kAck, 0, this), FieldName::kAsLabel);
  QComboBox* count = MakeNumberCombo(kMessageCount, 3, this);
  // Disabled: the message count is shown, not chosen.
  count->setEnabled(false);
  AddLabelled(respond, 1, 0, "Respond Message CNT:", count, FieldName::kAsLabel);
  AddLabelled(respond, 2, 0, "Byte Count each Frm (Exclusive CAN):",
              MakeCombo(kFrameLength, {"1", "2", "3", "4", "5", "6", "7", "8"}, this), FieldName::kAsLabel);
  QFont messageFont(Utf8("宋体"));
  messageFont.setPixelSize(13);
  // Two rows, each a multi-line hex edit and a disabled length field. Row 0 puts the message at
  // grid row 3 and its length at row 4; row 1 uses rows 5 and 6, so the note takes row 7.
  for (int row = 0; row < 2; ++row) {
    const int id = row == 0 ? kMessage1 : kMessage2;
    auto* message = Numbered(new CEditHexMulti(this), id);
    message->setFont(messageFont);
    message->setMaximumHeight(90);
    AddLabelled(respond, 3 + 2 * row, 0, row == 0 ? "Message  1: " : "Message  2: ", message, FieldName::kAsLabel);
    auto* length = Numbered(new QLineEdit(this), row == 0 ? kMessage1Length : kMessage2Length);
    length->setEnabled(false);
    AddLabelled(respond, 4 + 2 * row, 0, row == 0 ? "M1 Length: " : "M2 Length: ", length, FieldName::kAsLabel);
  }
  auto* note = Numbered(new QLineEdit(this), kNote);
  note->setMaxLength(126);
  AddLabelled(respond, 7, 0, "Note:", note, FieldName::kAsLabel);
  layout->addLayout(respond);

  auto* protocols = new QGroupBox(QStringLiteral("Repond to  Protocols"), this);
  auto* checks = new QGridLayout(protocols);
  // One box per bus, four to a grid row: bit 5 goes to row 1, column 1.
  for (int bit = 0; bit < kEcuSimBusCount; ++bit) {
    auto* box = Numbered(new QCheckBox(Utf8(kEcuSimProtocolTexts[bit]), protocols), kProtocols[bit]);
    checks->addWidget(box, bit / 4, bit % 4);
  }
  layout->addWidget(protocols);

  auto* buttons = new QHBoxLayout;
  QPushButton* modify = MakeButton(kModify, "Modify", this);
  QPushButton* add = MakeButton(kAddNewItem, "Add New Item", this);
  QPushButton* clear = MakeButton(kClearAll, "Clear All", this);
  QPushButton* input = MakeButton(kInputFromList, "Input From Main Item List", this);
  QPushButton* cancel = MakeButton(kCancel, "Cancel", this);
  for (QPushButton* b : {modify, add, clear, input, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(modify, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedModify);
  connect(add, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedAddNewItem);
  connect(clear, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedClearAll);
  connect(input, &QPushButton::clicked, this, &CDialogEitRepondFrame::OnBnClickedInputFromList);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Unlike the list dialog, the initial values are applied on the first show through OnInitDialog,
  // not here.
  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  NameFieldsByLabels(this);
}

CDialogEitRepondFrame::~CDialogEitRepondFrame() {
  // As in the list dialog, the binder goes before the controls.
  delete binder_;
  binder_ = nullptr;
}

// Works on a copy so the caller's update is untouched. Only the two message texts lose their '\r',
// so "01\r\n02" is shown as "01\n02"; every other text passes through unchanged.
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
  // showEvent can fire on every show. The logic's initial values are applied only the first time,
  // so entries survive a re-show.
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
  // Modify and Add New Item close only when the logic takes the frame; the caller then reads the
  // logic's item.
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

// Clear All only refreshes the fields and leaves the dialog open.
void CDialogEitRepondFrame::OnBnClickedClearAll() { Apply(logic_.OnBnClickedClearAll()); }

void CDialogEitRepondFrame::OnBnClickedInputFromList() {
  CDialogAddAckFromList list(this);
  // The nested list dialog also runs through RunModal, and its collected data reach this logic
  // only after its OK.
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

  // The three K-line columns. An id's place in its list gives its grid row plus one, because row 0
  // holds the headings: kP2 lands at row 3, column 0, and kKeyWords at row 5, column 2. Columns
  // step by two to match the two-column headings.
  const std::vector<int> general = {kBaudrate, kP1, kP2, kTesterPresent};
  const std::vector<int> iso9141 = {kFrameLength, kReceiveHeader, kRespondHeader, kFiveBaudAddress, kKeyWords};
  const std::vector<int> iso14230 = {kFunctionalAddress, kPhysicalAddress, kTargetAddress, kInitAddress,
                                     kSlowKeyWords,      kFastInitLow,     kFrameFormat};
  // Returns -1 for an id in none of the lists; such controls go to the J1850 or CAN box.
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
    // Ids outside the K-line lists and inside kVpwPhysicalRequest..kPwmPhysicalResponse go to
    // J1850, and all others to CAN. The next line sends kCanBaudrate and kDlcFormat to CAN
    // whichever box was picked here.
    QWidget* parentBox = column >= 0 ? kline : (c.id >= kVpwPhysicalRequest && c.id <= kPwmPhysicalResponse) &&
                                                       c.id != kCanBaudrate && c.id != kDlcFormat
                                                   ? j1850
                                                   : can;
    if (c.id == kCanBaudrate || c.id == kDlcFormat) parentBox = can;
    QWidget* control = nullptr;
    switch (c.kind) {
      case EcuParamControl::kCombo:
        control = EcuParamCombo(c.id, parentBox);
        break;
      case EcuParamControl::kDecimal:
        control = MakeDecimalEdit(c.id, c.maxLength, parentBox);
        break;
      case EcuParamControl::kHex:
        control = MakeHexEdit(c.id, c.maxLength, parentBox);
        break;
    }
    if (parentBox == kline) {
      AddLabelled(klineGrid, row, column, c.label, control, FieldName::kAsLabel);
    } else if (parentBox == j1850) {
      // J1850 and CAN controls fill two per row in table order: index 3 goes to row 1, column 2.
      AddLabelled(j1850Grid, j1850Index / 2, (j1850Index % 2) * 2, c.label, control, FieldName::kAsLabel);
      ++j1850Index;
    } else {
      AddLabelled(canGrid, canIndex / 2, (canIndex % 2) * 2, c.label, control, FieldName::kAsLabel);
      ++canIndex;
    }
  }
  // Rounds up, so the two summary labels sit below the last control row: with five J1850 controls
  // the rows are 0 to 2 and the summaries take rows 3 and 4.
  const int j1850Rows = (j1850Index + 1) / 2;
  j1850Grid->addWidget(Numbered(new QLabel(j1850), kVpwSummary), j1850Rows, 0, 1, 4);
  j1850Grid->addWidget(Numbered(new QLabel(j1850), kPwmSummary), j1850Rows + 1, 0, 1, 4);
  layout->addWidget(kline);
  layout->addWidget(j1850);
  layout->addWidget(can);

  auto* buttons = new QHBoxLayout;
  QPushButton* defaults = MakeButton(kObd2Default, "OBD2 Default", this);
  QPushButton* ok = MakeButton(kOk, "OK", this);
  QPushButton* cancel = MakeButton(kCancel, "Cancel", this);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(defaults, &QPushButton::clicked, this, &CDialogSetEcuPara::OnBnClickedObd2Default);
  // OK accepts without asking the logic; the caller then reads m_Params. Cancel goes through the
  // overridden reject.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CDialogSetEcuPara::reject);

  // The initial values are applied on the first show through UpdateControls, not here.
  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  NameFieldsByLabels(this);
}

CDialogSetEcuPara::~CDialogSetEcuPara() {
  delete binder_;
  binder_ = nullptr;
}

void CDialogSetEcuPara::UpdateControls() { binder_->Apply(logic_.UpdateControls()); }

void CDialogSetEcuPara::showEvent(QShowEvent* event) {
  // Guards against repeated shows, so later shows keep the entries already made.
  if (!shown_) {
    shown_ = true;
    UpdateControls();
  }
  QDialog::showEvent(event);
}

void CDialogSetEcuPara::OnBnClickedObd2Default() { binder_->Apply(logic_.OnBnClickedObd2Default()); }

void CDialogSetEcuPara::reject() {
  // The Cancel button, the Escape key and closing the window all reach this. The dialog stays open
  // when OnBnClickedCancel returns false.
  if (logic_.OnBnClickedCancel()) QDialog::reject();
}

}  // namespace vq
