// The ECU simulator console's logic without a window: the bus choice with its parameter summary
// and chip image, the set-up and start packet of the chosen bus, its responder thread, the item
// list's texts and the table's changes (add, edit, delete), the file commands and the modified
// flag. The window binds its controls to it and runs Start/STOP through the console base.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/console_logic.h"
#include "app/console_ui.h"
#include "consoles/serial/kline_registers.h"
#include "simulator/kline_responders.h"
#include "simulator/sim_data.h"

namespace vq {

namespace obd_simu_ids {
constexpr int kStart = 1200;
constexpr int kExit = 2;
constexpr int kBus = 1201;
constexpr int kStatus = 1203;
constexpr int kSummary = 1276;
constexpr int kNegativeRespond = 1274;
constexpr int kConfigEcu = 1275;
constexpr int kAddReponds = 1013;
constexpr int kDeleteItem = 1014;
constexpr int kSaveToFile = 5;
constexpr int kLoadFromFile = 6;
constexpr int kItemList = 1016;
}  // namespace obd_simu_ids

namespace obd_simu_texts {
extern const char* const kCaption;             // "ECU - OBD Simulator"
extern const char* const kListHeading;         // "Repond Message（Modify with Double Click Item）"
extern const char* const kNegativeLabel;
extern const char* const kColumnHeadings[12];
extern const int kColumnWidths[12];
extern const char* const kSelectItems;         // "Please Select Items !"
extern const char* const kSelectItemsCaption;  // "Select Item"
extern const char* const kDeleteQuestion;      // "Are you sure to Delete %d Items?"
extern const char* const kLoadQuestion;
extern const char* const kExitQuestion;
extern const char* const kSetupError;          // "Device Error  !"
extern const char* const kFileType;            // "Ecu Simulator file(*.sim)"
}  // namespace obd_simu_texts

// The summary of the parameters for a bus, as the dialog shows it.
std::string EcuSimSummaryText(int bus, const EcuSimParams& params);
// The twelve cells of an item's list row.
std::array<std::string, 12> EcuSimItemRow(const EcuSimItem& item);

class ObdSimuLogic : public ConsoleLogic, public EcuSimRunContext {
 public:
  explicit ObdSimuLogic(ConsoleTimers& timers);

  // Start of the dialog: negative responses on, the default file loaded from `path`, its bus
  // chosen (shown by UpdateControls).
  void LoadDefaultFile(const std::string& path);
  // The window's first show: the default file beside the program.
  void LoadDefaultSettings() override;
  // The bus selection, its summary, the negative-response box and the status line.
  UiUpdate UpdateControls() override;

  // The bus combo: the bus mask, the bus's chip image or mode, and the summary.
  UiUpdate OnCbnSelchangeBus(int index);
  int Bus() const { return bus_; }

  // ---- Start --------------------------------------------------------------------------------
  // Whether Start can run: a bus is chosen (a file could leave none; then Start does nothing and
  // the run flag stays clear).
  bool CanStart() const;
  // The chosen bus's set-up (the engine reset is the base's): false when a write failed.
  bool DownloadRegisters() override;
  StartCommandBytes StartCommand() const override;
  WorkerBody Worker() override;
  // Before the worker starts: the link state waits for an initialisation.
  UiUpdate OnRunStarting() override;
  MessageBoxCall DownloadError() const override;

  // ---- For the responder thread ---------------------------------------------------------------
  void SetStatus(const std::string& text) override;
  uint8_t KLineModeByte() const override { return runModeByte_; }

  // ---- The table ------------------------------------------------------------------------------
  // Appends an item (refused with a box at 1000), sorts, marks modified.
  bool AddItem(const EcuSimItem& item);
  // After the editor's OK on item `index`: replaces it (Modify) or appends the copy.
  bool EditItem(int index, const EcuSimItem& item, bool replace);
  // Deletes the selected rows as the dialog does: the tail fills the gaps, then the table is
  // sorted.
  void DeleteItems(const std::vector<int>& rows);
  std::vector<std::array<std::string, 12>> Rows() const;

  // ---- Parameters and files -------------------------------------------------------------------
  UiUpdate ApplyParams(const EcuSimParams& params);
  // Save: writes the table to `path` (".sim" added by the rule); the modified flag is cleared only
  // when the file was written. False with the error box shown otherwise.
  bool SaveToFile(const std::string& chosenPath);
  // Load: takes the file and its bus; false (nothing changed) after its box.
  bool LoadFromFile(const std::string& path, UiUpdate* update);
  // Load and Exit ask first when the data were modified; true to go on.
  bool ConfirmLoad() const;
  bool ConfirmExit();

  bool Modified() const { return modified_; }
  void SetModified(bool on) { modified_ = on; }
  const KLineRegisterImage& KLineImage() const { return klineImage_; }

 protected:
  UiUpdate OnOwnSelectionChanged(int id, int index) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;

 private:
  bool OnCan() const;
  bool OnJ1850() const;

  int bus_ = -1;
  bool modified_ = false;
  KLineRegisterImage klineImage_{};
  uint8_t runModeByte_ = 0;
};

}  // namespace vq
