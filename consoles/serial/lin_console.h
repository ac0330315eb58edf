// The LIN console's state and behaviour, without any window: the register image with its ID
// table and LACKB buffers, the eight slave response rows the worker answers from, the master frame
// (ID, data, the length the ID's LENC prescribes, the checksum its CSM asks for), and the ID-table
// editor working on the same table. Every control event returns the UiUpdate the window applies.
// Start, Stop and the close refusal are the console base's; this class gives them the download, the
// start mode and the worker.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "app/console_ui.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/lin_id_table.h"
#include "consoles/serial/lin_id_table_editor.h"
#include "consoles/serial/lin_registers.h"
#include "consoles/serial/lin_worker.h"

namespace vq {

// Control numbers of the LIN dialog besides the panel's (baud, BRG, data/parity, stop, K1, K2,
// the LIN FMOD radio and the three frame-time edits 1016 to 1018).
namespace lin_ids {
constexpr int kAutoBaudSlave = 1216;  // LAB
constexpr int kIdList = 1215;
constexpr int kModifyIdTable = 1024;
constexpr int kLackb[kLinLackbCount] = {1011, 1012, 1013, 1019};
constexpr int kSetLackb[kLinLackbCount] = {1211, 1212, 1213, 1214};
constexpr int kRowId[kLinSlaveRowCount] = {1023, 1025, 1027, 1029, 1032, 1036, 1038, 1040};
constexpr int kRowData[kLinSlaveRowCount] = {1021, 1022, 1026, 1028, 1031, 1035, 1037, 1039};
constexpr int kMasterId = 1061;
constexpr int kDlc = 1059;
constexpr int kIdLen = 1063;
constexpr int kData = 1060;
constexpr int kChecksum = 1062;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kExit = 2;
}  // namespace lin_ids

namespace lin_texts {
extern const char* const kCaption;              // "LIN 1.x LIN2.x"
extern const char* const kNotConnectedCaption;  // "Device Not Connect"
extern const char* const kDownloadErrorCaption;  // "ERROR"
extern const char* const kRowValidId;           // "Valid ID: 0-63"
extern const char* const kMasterValidId;        // "Valid ID : 0-63"
extern const char* const kLengthMax8;           // "Length must <=8"
extern const char* const kDataLengthAsDefined;  // "Data Length must be length as difined in ID Table"
extern const char* const kFrameDataMax;         // "Frame Data Length <=255 bytes"
extern const char* const kStopBeforeModify;     // "Please Stop VQ2640, then  Modify ID table"
// Group titles and labels of the dialog.
extern const char* const kAutoRespondGroup;     // "Repond auto from LACKBx (Slave)"
extern const char* const kSlaveRowsGroup;       // "Repond Data as Slave (Application Repond)"
extern const char* const kMasterGroup;          // "Master Send (ID or Master Task )"
extern const char* const kAutoBaudSlaveText;    // "Auto Baudrate on Slave (LAB)"
}  // namespace lin_texts

class LinConsole : public ConsoleLogic {
 public:
  explicit LinConsole(ConsoleTimers& timers);
  LinConsole(const LinConsole&) = delete;
  LinConsole& operator=(const LinConsole&) = delete;

  // ---- State (defaults as the console starts) ---------------------------------------------
  LinRegisterImage image;
  int baudIndex = 7;
  LinSlaveRows slaveRows;
  uint8_t masterId = 0x30;
  int masterDataCount = 8;
  int idLen = 8;  // 0: free length
  std::array<uint8_t, kLinMaxFrameData + 1> masterData{};
  uint8_t checksum = 0;

  LinIdTableEditor& Editor() { return editor_; }

  // Every default, then UpdateChecksum.
  void LoadDefaultSettings() override;
  // Every control from the state (the window's first show): baud row 7 "9600   BPS" with its
  // BRG 259, the timings, LAB, LACKB0-3, the rows, the master frame with its ID_LEN, DLC and CS.
  UiUpdate UpdateControls() override;
  // ID_LEN and CS from the master ID's entry and the data.
  UiUpdate UpdateChecksum();
  // The master data edit is usable only while the master ID's entry has SRP 0.
  UiUpdate EnableMasterData() const;
  // The ID table changed (the editor's OK or a bulk button): ID_LEN, the data, DLC, CS and the data
  // edit's enabling follow the master ID's entry at once, as after a change of the master ID.
  UiUpdate OnIdTableChanged();
  // The seven cells of every row of the ID list.
  std::vector<std::array<std::string, 7>> IdListRows() const;

  // The download (1 when every write went through) and the start packet's mode byte.
  int WriteLinRegisters() const;
  uint8_t StartMode() const { return image.kline.ufrmcom; }
  bool DownloadRegisters() override { return WriteLinRegisters() != 0; }
  StartCommandBytes StartCommand() const override;
  // LinThreadProc answering from slaveRows, at normal priority.
  WorkerBody Worker() override;
  bool WorkerHighestPriority() const override { return false; }
  const char* NotConnectedCaption() const override { return lin_texts::kNotConnectedCaption; }
  MessageBoxCall DownloadError() const override {
    return {"Device Error !", lin_texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
  }

  // The master frame: [ID] with SRP set, else [ID, the data bytes in use].
  std::vector<uint8_t> MasterFrame() const;

  // ---- Buttons ---------------------------------------------------------------------------
  // Send (1015) and the four SET buttons (1211 to 1214).
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  // SET of LACKBn: hands the worker the block write, unless one still waits.
  UiUpdate OnBnClickedSetLackb(size_t n);
  // A double-click on row `id` of the ID list: false (with the box) while a worker runs.
  bool MayOpenEditorFromList(UiUpdate& update) const;

 protected:
  // ---- The console's own control events ---------------------------------------------------
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;

 private:
  UiUpdate OnMasterIdText(const std::string& text);
  UiUpdate OnMasterDataText(const std::string& text);
  // The master data after a change of its edit or of the master ID: padded (with zeros, or with
  // the bytes an earlier, shorter ID cut off) or cut to ID_LEN, when the ID prescribes one.
  UiUpdate NormaliseMasterData();
  UiUpdate ShowMasterData() const;

  KLinePanelLogic panel_;
  LinIdTableEditor editor_;
};

}  // namespace vq
