// The CAN controller's control groups as widgets, built from a console's CanPanelConfig: bus select
// with the transceiver bits, CCTRL0 mode, bit timing, filters F0-F7, masks and FLOWCTRL. Every
// control carries its number as objectName; the console binds them to its logic (ControlBinder)
// like its own controls, and arranges the groups in its window.
#pragma once

#include <QWidget>

#include "consoles/can/can_panel.h"

class QGroupBox;
class QLineEdit;

namespace vq {

class CanRegisterPanel : public QWidget {
  Q_OBJECT

 public:
  CanRegisterPanel(const CanPanelConfig& config, QWidget* parent = nullptr);

  const CanPanelConfig& Config() const { return config_; }
  QGroupBox* BusGroup() const { return busGroup_; }
  QGroupBox* ModeGroup() const { return modeGroup_; }
  QGroupBox* BitGroup() const { return bitGroup_; }
  QGroupBox* FilterGroup() const { return filterGroup_; }
  QGroupBox* MaskGroup() const { return maskGroup_; }
  QGroupBox* FlowGroup() const { return flowGroup_; }

  // A digits-only entry field of `maxLength` characters (0: no limit).
  static QLineEdit* MakeDecimalEdit(int id, int maxLength, QWidget* parent);
  // A hex entry field of `maxLength` characters (0: no limit).
  static QLineEdit* MakeHexEdit(int id, int maxLength, QWidget* parent);

 private:
  const CanPanelConfig& config_;
  QGroupBox* busGroup_ = nullptr;
  QGroupBox* modeGroup_ = nullptr;
  QGroupBox* bitGroup_ = nullptr;
  QGroupBox* filterGroup_ = nullptr;
  QGroupBox* maskGroup_ = nullptr;
  QGroupBox* flowGroup_ = nullptr;
};

}  // namespace vq
