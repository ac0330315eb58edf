// The CAN controller's control groups as widgets, built from a console's CanPanelConfig: bus select
// with the transceiver bits, CCTRL0 mode, bit timing, filters F0-F7, masks and FLOWCTRL. Every
// control carries its number as objectName; the console binds them to its logic (ControlBinder)
// like its own controls, and arranges the groups in its window.
#pragma once

#include <QWidget>

#include "consoles/can/can_panel.h"

class QGroupBox;
class QLayout;
class QVBoxLayout;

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

  // The widths of the CAN windows' narrow fields: timer and count edits, and read-only values.
  static constexpr int kNumberEditWidth = 60;
  static constexpr int kValueWidth = 40;
  // The tight margins and spacing of the CAN windows (many controls on a 768-pixel-high screen).
  template <typename L>
  static L* Tighten(L* layout) {
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    return layout;
  }

 private:
  const CanPanelConfig& config_;
  QGroupBox* busGroup_ = nullptr;
  QGroupBox* modeGroup_ = nullptr;
  QGroupBox* bitGroup_ = nullptr;
  QGroupBox* filterGroup_ = nullptr;
  QGroupBox* maskGroup_ = nullptr;
  QGroupBox* flowGroup_ = nullptr;
};

// A CAN window's two columns: the register panel on the left, with the buttons below it, and the
// console's own groups on the right.
struct CanWindowColumns {
  CanRegisterPanel* panel;
  QVBoxLayout* left;
  QVBoxLayout* right;

  // Puts `buttons` under the left column's groups and closes both columns.
  void Finish(QLayout* buttons);
};
// Lays `window` out as two columns, the panel built from `config` at the top of the left one.
CanWindowColumns LayOutCanWindow(QWidget* window, const CanPanelConfig& config);

}  // namespace vq
