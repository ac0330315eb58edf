// The device choice of Connect: one entry per attached board, "VQ2640 USB Device %d"; the chosen
// index goes to g_DeviceNumber as soon as it is selected.
#pragma once

#include <QDialog>

class QComboBox;

namespace vq {

class CSelectDeive : public QDialog {
  Q_OBJECT

 public:
  explicit CSelectDeive(QWidget* parent = nullptr);

  QComboBox* Combo() const { return combo_; }
  void OnCbnSelchangeDevice(int index);

 private:
  QComboBox* combo_;
};

}  // namespace vq
