// The UART engine's register controls as widgets, built from a console's KLinePanelConfig: the
// FMOD and bus radios, the baud group with its note, the frame-time group, the fast and slow
// initialisation groups and BITADJ. Every control carries its number as objectName; the console
// binds them to its logic (ControlBinder) like its own controls. A console that needs more in a
// group (J1708's message period) adds rows to the group's grid.
#pragma once

#include <QWidget>

#include "consoles/serial/kline_panel.h"

class QGridLayout;
class QGroupBox;

namespace vq {

class KLineRegisterPanel : public QWidget {
  Q_OBJECT

 public:
  KLineRegisterPanel(const KLinePanelConfig& config, QWidget* parent = nullptr);

  const KLinePanelConfig& Config() const { return config_; }

  QGroupBox* FmodGroup() const { return fmodGroup_; }
  QGroupBox* BusGroup() const { return busGroup_; }
  QGroupBox* BaudGroup() const { return baudGroup_; }
  QGroupBox* FrameTimeGroup() const { return frameTimeGroup_; }
  QGridLayout* FrameTimeGrid() const { return frameTimeGrid_; }
  QGroupBox* FastInitGroup() const { return fastInitGroup_; }  // nullptr when the console has none
  QGroupBox* SlowInitGroup() const { return slowInitGroup_; }  // nullptr when the console has none

 private:
  void AddEditRows(QGridLayout* grid, const std::vector<PanelEditConfig>& edits, int firstRow);

  const KLinePanelConfig& config_;
  QGroupBox* fmodGroup_ = nullptr;
  QGroupBox* busGroup_ = nullptr;
  QGroupBox* baudGroup_ = nullptr;
  QGroupBox* frameTimeGroup_ = nullptr;
  QGridLayout* frameTimeGrid_ = nullptr;
  QGroupBox* fastInitGroup_ = nullptr;
  QGroupBox* slowInitGroup_ = nullptr;
};

}  // namespace vq
