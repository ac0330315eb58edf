/*
 * Shows one page of the trace ring in a table, one row per record, and nothing beyond that page.
 * The constructor fixes the row height and hides the table's own vertical scroll bar.
 * InsertTraceColumns must run before RefreshPage, since each refresh fills eight cells per row.
 * Each refresh takes the rows from BuildTracePage and rewrites the texts and colours of cells that
 * already exist. A double-click finds its record again from the number in the row's first cell,
 * and wheel turns are passed on as WheelTurned.
 */
#include "app/qt/list_message.h"

#include <QColor>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QWheelEvent>

#include <cstring>

#include "app/qt/detail_dialog.h"
#include "app/trace_page.h"
#include "app/trace_text.h"

namespace vq {

namespace {

// The low byte is red, the next is green and the third is blue, so 0x0000FF gives (255, 0, 0).
QColor ColorOf(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// Used as both the minimum and the default height, with the Fixed resize mode, so every row stays
// this tall.
constexpr int kRowHeight = 14;

}  // namespace

CListMessage::CListMessage(QWidget* parent) : QTableWidget(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the main dialog's scroll bar scrolls
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setSectionsMovable(true);  // header drag-and-drop
  horizontalHeader()->setHighlightSections(false);
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDblClk(row); });
}

void CListMessage::InsertTraceColumns() {
  // Clearing the columns first drops old header items, so calling this again still leaves exactly
  // eight fresh columns.
  setColumnCount(0);
  setColumnCount(8);
  for (int column = 0; column < 8; ++column) {
    const TraceColumn& columnDef = kTraceColumns[column];
    auto* header = new QTableWidgetItem(QString::fromUtf8(columnDef.header));
    header->setTextAlignment(columnDef.align == ColumnAlign::kCenter ? Qt::AlignCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, columnDef.width);
  }
}

void CListMessage::RefreshPage() {
  const TracePage page = BuildTracePage();
  const int shown = static_cast<int>(page.indices.size());
  // When the page shrinks, every cell is dropped, and the loop below then builds new cells for the
  // shorter page.
  if (shown < rowCount()) setRowCount(0);  // emptied only when the page shrinks
  if (rowCount() != shown) setRowCount(shown);

  // The first row is formatted against its own time, and each later row against the time of the
  // row above it.
  uint32_t previousTime = shown > 0 ? g_TraceRecords[page.indices[0]].time : 0;
  for (int row = 0; row < shown; ++row) {
    const MessageRecord& record = g_TraceRecords[page.indices[row]];
    const TraceRowTexts texts = FormatTraceRow(record, previousTime);
    const TraceRowColors colors = TraceRowColorsFor(record);
    const QColor text = ColorOf(colors.text);
    const QColor background = ColorOf(colors.background);
    for (int column = 0; column < 8; ++column) {
      QTableWidgetItem* cell = item(row, column);
      // A cell is created once and reused on later refreshes, so its alignment is set only here.
      if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(kTraceColumns[column].align == ColumnAlign::kCenter
                                   ? Qt::AlignCenter
                                   : Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row, column, cell);
      }
      cell->setText(QString::fromStdString(texts.Column(column)));
      cell->setForeground(text);
      cell->setBackground(background);
    }
    previousTime = record.time;
  }
}

bool CListMessage::RecordForRow(int row, MessageRecord& record) const {
  const QTableWidgetItem* cell = item(row, 0);
  if (!cell) return false;
  bool ok = false;
  const long long number = cell->text().trimmed().toLongLong(&ok);
  if (!ok) return false;
  // The shown number starts at 1. For example, "5" gives index 4, anything below 1 gives index 0,
  // and larger numbers wrap modulo kTraceCapacity.
  long long index = number - 1;
  if (index < 0) index = 0;
  index %= kTraceCapacity;
  // The detail dialog gets a copy of the record, not a reference into the ring.
  std::memcpy(&record, &g_TraceRecords[index], sizeof record);
  return true;
}

void CListMessage::OnDblClk(int row) {
  MessageRecord record;
  if (!RecordForRow(row, record)) return;
  CDialogShowMessageDetail dialog(record, this);
  dialog.exec();
}

void CListMessage::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta != 0) emit WheelTurned(delta);
  // The event is accepted so it does not also reach the parent, which would scroll a second time.
  event->accept();
}

}  // namespace vq
