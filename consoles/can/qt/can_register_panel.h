// The CAN controller's control groups as widgets, built from a console's CanPanelConfig: bus select
// with the transceiver bits, CCTRL0 mode, bit timing, filters F0-F7, masks and FLOWCTRL. Every
// control carries its number as objectName; the console binds them to its logic (ControlBinder)
// like its own controls, and arranges the groups in its window.
#pragma once

#include <QWidget>

#include "consoles/can/can_panel.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLayout;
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
  // A read-only field of at most `width` pixels (DLCs, identifiers a console derives).
  static QLineEdit* MakeReadOnlyEdit(int id, QWidget* parent, int width = 40);
  // A combo box with `count` items.
  static QComboBox* MakeCombo(int id, const char* const* items, int count, QWidget* parent);
  // A label and its control side by side in a grid; the label's text is the control's accessible
  // name unless it has one.
  static void AddLabelled(QGridLayout* grid, int row, int column, const char* label, QWidget* control, int span = 1);
  // The tight margins and spacing of the CAN windows (many controls on a 768-pixel-high screen).
  static void Tighten(QLayout* layout);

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
