// The detail dialog of one trace record: number, direction, bus, header or identifier, data
// length, CRC and the data bytes. It shows its own copy of the record, so the ring may change
// underneath it.
#pragma once

#include <QDialog>

#include "device/trace_ring.h"

class QLabel;
class QPlainTextEdit;

namespace vq {

class CDialogShowMessageDetail : public QDialog {
  Q_OBJECT

 public:
  CDialogShowMessageDetail(const MessageRecord& record, QWidget* parent = nullptr);

  // Fills every field from the record copy.
  void ShowRecord();

 private:
  MessageRecord record_;
  QLabel* number_;
  QLabel* direction_;
  QLabel* bus_;
  QLabel* header_;
  QLabel* dlc_;
  QLabel* crc_;
  QPlainTextEdit* data_;
};

}  // namespace vq
