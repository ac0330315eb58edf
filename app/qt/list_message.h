// The monitor list: the rows of the current page of the trace ring, eight columns, sent frames in
// red and error reports on pink. Only the page's rows exist in the control; the main dialog owns
// the scroll bar, the page size and the refresh timer. Its own wheel turns are announced
// (WheelTurned) for the main dialog to scroll; a double-click opens the record in the detail dialog.
#pragma once

#include <QTableWidget>

#include <cstdint>

#include "device/trace_ring.h"

class QWheelEvent;

namespace vq {

class CListMessage : public QTableWidget {
  Q_OBJECT

 public:
  explicit CListMessage(QWidget* parent);

  // Deletes any columns, then inserts the eight monitor columns.
  void InsertTraceColumns();
  // Rebuilds the page from the ring (clamping g_TraceTopRow).
  void RefreshPage();
  // The record shown in `row`, found again from the number in its first cell, as the detail
  // dialog gets it; false when the row does not exist.
  bool RecordForRow(int row, MessageRecord& record) const;
  // Opens the detail dialog of `row` modally.
  void OnDblClk(int row);

 signals:
  // A wheel turn over the list (its angle delta, never 0).
  void WheelTurned(int wheelDelta);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vq
