// The frame window: title, the Operate / View / Help menus, the toolbar, the status bar and the
// main dialog as its client area. Runs Connect and DisConnenct, the record-file commands, and
// refuses to close while a worker runs.
#pragma once

#include <QMainWindow>

class QAction;
class QCloseEvent;
class QMenu;

namespace vq {

class CDialogMainA;

// Frame titles.
extern const char* const kNoDeviceTitle;         // "RU2640Zede - None Device"
extern const char* const kConnectedTitleFormat;  // device number, chip ID, version

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  CDialogMainA* MainDialog() const { return mainDialog_; }
  // A menu command by its objectName ("32771", "32772", "3", "32774", "4", ...).
  QAction* Command(const QString& objectName) const;
  QMenu* OperateMenu() const { return operateMenu_; }

  // Connect/DisConnenct only in the right state; the record commands only while no worker runs.
  void UpdateCommandStates();

  void OnConnect();
  void OnDisconnect();
  void OnSaveRecords();
  void OnOpenRecords();
  void OnEmptyRecords();
  void OnAbout();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddCommand(QMenu* menu, const QString& text, const QString& id);

  CDialogMainA* mainDialog_ = nullptr;
  QMenu* operateMenu_ = nullptr;
};

}  // namespace vq
