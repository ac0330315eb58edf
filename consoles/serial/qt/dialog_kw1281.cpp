/*
 * Builds the KW1281 console window and hands its controls to Kw1281Console through the console
 * base. The constructor adopts a console made on the base's timers, builds the layout and then
 * attaches the logic. The register panel stays on the left. Its slow-initialisation group moves
 * into a middle column beside a fixed-register note. The right column holds the block builder, the
 * keep-alive group and the buttons.
 */
#include "consoles/serial/qt/dialog_kw1281.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "consoles/serial/kw1281_profile.h"
#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"

namespace vq {

using namespace kw1281_ids;

namespace {

// The four texts of the Init.Type combo, in the order of their indexes.
const char* const kInitTypeItems[4] = {"000:no Init", "001:Fast Init.", "010:Slow Init", "011: User"};

// The standard serial buttons plus Initialization, with the run role, and Default Set, with the
// action role.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons({
    {kInitialization, "Initialization", ButtonRole::kRun},
    {kDefaultSet, "Default Set", ButtonRole::kAction},
});

}  // namespace

CDialogKW1281::CDialogKW1281(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kKw1281).captions),
      logic_(Adopt(std::make_unique<Kw1281Console>(Timers()))) {
  setWindowTitle(Utf8(kw1281_texts::kCaption));
  BuildControls();
  // Attached last, once every numbered control is in place.
  AttachLogic();
}

void CDialogKW1281::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* panel = new KLineRegisterPanel(Kw1281Profile().panel, this);
  columns->addWidget(panel);
  // The slow-initialisation group and the fixed registers make a column of their own, so the
  // window keeps within a 768-pixel screen.
  auto* middle = new QVBoxLayout;
  columns->addLayout(middle);
  QGroupBox* slowInit = panel->SlowInitGroup();
  // removeWidget takes the group out of the panel's layout without deleting it. Adding it to the
  // middle column then places it there.
  panel->layout()->removeWidget(slowInit);
  middle->addWidget(slowInit);
  auto* other = new QGroupBox(QStringLiteral("OTHER Register:"), this);
  auto* otherRow = new QVBoxLayout(other);
  // A fixed text only; these register values are shown, not edited.
  otherRow->addWidget(new QLabel(QStringLiteral("UFLENCON = 0x80\nUFRMV = 0xE1\nUFLAND = 0xFF"), other));
  middle->addWidget(other);
  middle->addStretch(1);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);

  // The block: LEN, CNT and ETX are added to the data.
  auto* blockGroup = new QGroupBox(QStringLiteral("KW1281 Standard Frame"), this);
  auto* block = new QGridLayout(blockGroup);
  AddLabelled(block, 0, 0, "Init.Type:", MakeCombo(kInitType, kInitTypeItems, blockGroup), 3);
  // DLC and LenByte are read-only edits beside the data, so the user edits only the data and the
  // loop fields.
  AddLabelled(block, 1, 0, "DLC", MakeReadOnlyEdit(kDlc, blockGroup));
  AddLabelled(block, 1, 2, "LenByte", MakeReadOnlyEdit(kLenByte, blockGroup));
  AddLabelled(block, 2, 0, "Data:", Numbered(new CEditHexMulti(blockGroup), kData), 3);
  block->addWidget(new QLabel(QStringLiteral("Data (Do not include LEN/CNT/ETX bytes)"), blockGroup), 3, 0, 1, 3);
  block->addWidget(new QLabel(QStringLiteral("ETX= 0x03"), blockGroup), 3, 3);
  // The loop row goes on row 4, under the note row.
  AddLoopRow(block, 4, kLoop, kLoopPeriod);
  right->addWidget(blockGroup);

  auto* keepAliveGroup = new QGroupBox(QStringLiteral("Tester Present Frame Data"), this);
  auto* keepAlive = new QGridLayout(keepAliveGroup);
  keepAlive->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable"), keepAliveGroup), kKeepAliveEnable), 0, 0);
  // The keep-alive period edit, a decimal field of four characters followed by an "ms" label.
  AddLabelled(keepAlive, 0, 1, "Time:", MakeDecimalEdit(kKeepAlivePeriod, 4, keepAliveGroup));
  keepAlive->addWidget(new QLabel(QStringLiteral("ms"), keepAliveGroup), 0, 3);
  // The keep-alive data edit spans four columns and is limited to kKw1281MaxKeepAliveData bytes.
  // It is named after its group's title, so it is announced as "Tester Present Frame Data".
  keepAlive->addWidget(
      Named(MakeBytesEdit(kKeepAliveData, 0, keepAliveGroup, static_cast<int>(kKw1281MaxKeepAliveData)), keepAliveGroup->title()),
      1, 0, 1, 4);
  right->addWidget(keepAliveGroup);

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

}  // namespace vq
