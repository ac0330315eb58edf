/*
 * Builds the detail dialog for one record and fills it from its own copy of that record. Each
 * scalar field is a framed, mouse-selectable label in a three-pair grid, and the data bytes go in
 * a read-only, non-wrapping hex edit. The constructor lays out every widget and names the fields
 * through their captions before ShowRecord runs, because ShowRecord writes through member pointers
 * that must already be set. The Back button just rejects the dialog.
 */
#include "app/qt/detail_dialog.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/form.h"
#include "app/qt/dialog_font.h"
#include "app/qt/edit_hex.h"
#include "app/trace_text.h"

namespace vq {

namespace {

// Puts the caption at (row, column) and the value label one column to its right, then returns the
// value label. The value label gets a numeric objectName, so NameFieldsByLabels treats it as a
// value display and makes the caption its buddy.
QLabel* AddField(QGridLayout* grid, int row, int column, const char* caption, const char* id) {
  grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, column);
  auto* value = new QLabel;
  value->setObjectName(QString::fromLatin1(id));
  value->setMinimumWidth(120);
  value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(value, row, column + 1);
  return value;
}

}  // namespace

CDialogShowMessageDetail::CDialogShowMessageDetail(const MessageRecord& record, QWidget* parent)
    : QDialog(parent), record_(record) {
  setObjectName(QStringLiteral("166"));
  setWindowTitle(QStringLiteral("Show Message Detail"));
  setFont(DialogFont());

  auto* grid = new QGridLayout;
  number_ = AddField(grid, 0, 0, "SN:", "1283");
  direction_ = AddField(grid, 0, 2, "Direction:", "1284");
  bus_ = AddField(grid, 0, 4, "BUS:", "1285");
  header_ = AddField(grid, 1, 0, "Header (ID):", "1007");
  dlc_ = AddField(grid, 1, 2, "DLC:", "1286");
  crc_ = AddField(grid, 1, 4, "CRC:", "1287");

  data_ = new CEditHexMulti;
  data_->setObjectName(QStringLiteral("1011"));
  data_->setReadOnly(true);
  data_->setLineWrapMode(QPlainTextEdit::NoWrap);
  data_->setMinimumSize(560, 160);

  auto* back = new QPushButton(QStringLiteral("<Back"));
  back->setObjectName(QStringLiteral("2"));
  connect(back, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QStringLiteral("Data :")));
  layout->addWidget(data_);
  // Wide enough for a whole line of the data text (32 bytes with the gap after the 16th) in the
  // dialog's font, so no byte hides behind a horizontal scroll bar.
  const int lineWidth = data_->fontMetrics().horizontalAdvance(QString(32 * 3 + 5, QLatin1Char('0')));
  // Worked example: the sample line is 32 × 3 + 5 = 101 zeros. The edit is made that wide plus
  // both frame widths and 12 pixels of slack, and never narrower than 560.
  data_->setMinimumWidth(std::max(560, lineWidth + 2 * data_->frameWidth() + 12));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(back);
  layout->addLayout(buttons);
  NameFieldsByLabels(this);  // the data edit is announced as "Data"

  ShowRecord();
}

void CDialogShowMessageDetail::ShowRecord() {
  // Formats from record_ and not from the ring, so calling it again shows the same values.
  const TraceDetailTexts texts = FormatTraceDetail(record_);
  number_->setText(QString::fromStdString(texts.number));
  direction_->setText(QString::fromStdString(texts.direction));
  bus_->setText(QString::fromStdString(texts.bus));
  header_->setText(QString::fromStdString(texts.header));
  dlc_->setText(QString::fromStdString(texts.dlc));
  crc_->setText(QString::fromStdString(texts.crc));
  // The texts break lines with "\r\n"; the edit wants plain line feeds.
  QString data = QString::fromStdString(texts.data);
  data.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  data_->setPlainText(data);
}

}  // namespace vq
