// The J1850 console's state and behaviour, without any window: the register image with its
// editors (header filter, IFR controls per header pattern and per header ID, ID buffer, IFR3
// buffers), the frame built bit by bit and byte by byte, Send Frame and the keep-wake frame on its
// timer. One class serves both bus modes (VPW and PWM). Every control event returns the UiUpdate
// the window applies; the three filter lists, the IFR list and the header-bit cells are read from
// here, when the view listener says they changed. Start, Stop and the close refusal are the
// console base's; this class gives them the download, the start packet, the worker and the timer
// stop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "consoles/serial/j1850_frame.h"
#include "consoles/serial/j1850_registers.h"

namespace vq {

// Control numbers of the J1850 dialog.
namespace j1850_ids {
constexpr int kOneByteHeader = 1008;
constexpr int kConsolidatedHeader = 1009;
constexpr int kIfr3IncludeCrc = 1051;
constexpr int kYzzIfrt[8] = {1029, 1031, 1033, 1035, 1037, 1039, 1041, 1043};
constexpr int kYzzNb[8] = {1030, 1032, 1034, 1036, 1038, 1040, 1042, 1044};
constexpr int kYzzIdsel[8] = {1063, 1064, 1066, 1069, 1070, 1071, 1072, 1073};
constexpr int kYzzIfr3sel[8] = {1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081};
constexpr int kIfrList = 1022;
constexpr int kIfrId = 1023;
constexpr int kIfrType = 1026;
constexpr int kIfrIdsel = 1049;
constexpr int kIfrIfr3sel = 1050;
constexpr int kIfrNb = 1028;
constexpr int kIfrAddModify = 1024;
constexpr int kIfrRemove = 1025;
constexpr int kPhysicalList = 1016;
constexpr int kFunctionalList = 1017;
constexpr int kHeaderIdList = 1018;
constexpr int kFilterValue = 1019;
constexpr int kFilterPhysical = 1065;
constexpr int kFilterFunctional = 1067;
constexpr int kFilterHeaderId = 1068;
constexpr int kFilterAdd = 1020;
constexpr int kFilterRemove = 1021;
constexpr int kIdbuff = 1045;
constexpr int kIfr3B0 = 1046;
constexpr int kIfr3B1 = 1047;
constexpr int kIfr3B0Length = 1082;
constexpr int kIfr3B1Length = 1083;
constexpr int kHeaderBits = 1054;
constexpr int kData = 1060;
constexpr int kId = 1055;
constexpr int kDlc = 1059;
constexpr int kSource = 1058;
constexpr int kTarget = 1056;
constexpr int kKeepWakeData = 1011;
constexpr int kKeepWakePeriod = 1012;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kKeepWake = 1271;
constexpr int kReceiveAll = 1027;
constexpr int kObd2Default = 1013;
constexpr int kExit = 2;
}  // namespace j1850_ids

// The console's own timer.
constexpr int kKeepWakeTimerId = 1;
// The shortest keep-wake period the console runs its timer with.
constexpr int kKeepWakeMinPeriodMs = 100;

// The header-filter kinds, in the order of the radios "Physcal", "Function", "Head ID".
enum J1850FilterKind : int { kFilterKindPhysical = 0, kFilterKindFunctional = 1, kFilterKindHeaderId = 2 };
uint8_t J1850FilterBit(int kind);

namespace j1850_texts {
extern const char* const kVpwCaption;              // "J1850 VPW 10.4KPBS"
extern const char* const kPwmCaption;              // "J1850 PWM 41.6KPBS"
extern const char* const kNotConnectedCaption;     // "No Connect Device"
extern const char* const kDownloadError;           // "Device error!"
extern const char* const kDownloadErrorCaption;    // "ERROR"
extern const char* const kCloseRefusalCaption;     // "Please Stop VQ2640!"
extern const char* const kFilterEmpty;             // "Please Input  Address or ID!"
extern const char* const kFilterEmptyCaption;      // "Please Input"
extern const char* const kFilterDuplicate[3];      // per kind
extern const char* const kSelectItems;             // "Please Select one Item or Multi Items !"
extern const char* const kSelectItemsCaption;      // "Please Select Item"
extern const char* const kIfrIdEmpty;              // "Please Input ID!"
extern const char* const kIfrIdEmptyCaption;       // "Please ID"
extern const char* const kIfrWrongType;            // "Select a wrong Type"
extern const char* const kIfrWrongTypeCaption;     // "ERROR"
extern const char* const kIfrTypeZero;             // "IFR Type=0,IFR must be one of Type1/2/3"
extern const char* const kIfrTypeZeroCaption;      // "Note"
extern const char* const kIdbuffTooLong;           // "IFR IDBUFF Max Length is 8 bytes!"
extern const char* const kIfr3TooLong[2];          // per buffer
extern const char* const kFrameTooLong;            // " Length of Frame(Include Header+data)must ..."
extern const char* const kKeepWakeStart;           // "Start KeepWake"
extern const char* const kKeepWakeStop;            // "Stop KeepWake"
extern const char* const kKeepWakeReset;           // "Start WakeMsg"
extern const char* const kKeepWakeNoPeriod;        // an empty or 0 period
extern const char* const kKeepWakeMinimum;         // "MIN: 100ms"
extern const char* const kHeaderBitTitles[9];      // "X", "P", "P", "P", "H", "K", "Y", "Z", "Z"
}  // namespace j1850_texts

// "0x" and two upper-case hex digits: a line of the filter lists.
std::string J1850FilterLine(uint8_t value);
// "0x05 IFRT:1 IDSEL:0 IF3SEL:0 NB:0": a line of the IFR list.
std::string J1850IfrLine(uint8_t id, uint8_t control);

class J1850Console : public ConsoleLogic {
 public:
  J1850Console(ConsoleTimers& timers, bool pwmMode);
  J1850Console(const J1850Console&) = delete;
  J1850Console& operator=(const J1850Console&) = delete;

  // ---- State --------------------------------------------------------------------------------
  const bool m_PwmMode;
  J1850RegisterImage image;
  J1850Record frame{};     // the frame Send Frame sends
  int keepWakePeriodMs = 3000;
  std::string keepWakeText;
  // The keep-wake timer runs.
  bool KeepWakeOn() const { return keepWake_.Armed(); }
  int filterKind = kFilterKindPhysical;
  std::string filterValueText;  // edit 1019
  std::string ifrIdText;        // edit 1023
  // Selections of the IFR editor's combos 1026 (IFRT), 1049 (IDSEL), 1050 (IFR3SEL), 1028 (NB);
  // -1 while none is chosen.
  std::array<int, 4> ifrChoice{-1, -1, -1, -1};

  // One of the two settings (J1850Setting) for this console's mode; the frame fields stay.
  void LoadDefaultSettings(int setting);
  // "Set receive all(No IFR)", the setting the window opens with.
  void LoadDefaultSettings() override { LoadDefaultSettings(kJ1850ReceiveAll); }
  // Every control from the state (the dialog's first show and after a setting was loaded).
  UiUpdate UpdateControls() override;
  // The download (1 when every write went through).
  int WriteJ1850Registers() const;
  bool DownloadRegisters() override { return WriteJ1850Registers() != 0; }
  // [0xB1, 0x00, 0x04, 0x00]: every byte stated, nothing an earlier command left goes out.
  StartCommandBytes StartCommand() const override;
  // J1850ThreadProc with this console.
  WorkerBody Worker() override;
  // The J1850 engine is reset after the download.
  EngineReset ResetKind() const override { return EngineReset::kJ1850Engine; }

  // Told after an event changed what the window shows besides its UiUpdate: the header-bit
  // cells always, the four lists when `lists` is set.
  using ViewListener = std::function<void(bool lists)>;
  void SetViewListener(ViewListener listener) { viewListener_ = std::move(listener); }

  // ---- What the window shows besides the UiUpdates ----------------------------------------
  bool OneByteMode() const { return image.OneByteHeaders(); }
  size_t HeaderLength() const { return J1850HeaderLength(frame[4], OneByteMode()); }
  uint8_t FrameLength() const { return frame[1] & 0x0F; }
  // The header-bit list's eight cells ("-" in one-byte-header mode).
  const std::array<std::string, 8>& HeaderBitCells() const { return bitCells_; }
  // The lines of a filter list (kind) and of the IFR list, in value order, with their values.
  std::vector<std::pair<uint8_t, std::string>> FilterLines(int kind) const;
  std::vector<std::pair<uint8_t, std::string>> IfrLines() const;

  // ---- Buttons ---------------------------------------------------------------------------------
  // Send Frame (1015), the keep-wake button (1271), the two settings (1027, 1013), the filter's
  // ADD (1020) and the IFR list's ADD/Modify (1024). The two Remove buttons need the lists'
  // selections: OnFilterRemove and OnIfrRemove.
  UiUpdate OnButton(int id) override;

  // A click on column 1 to 8 of the header-bit list (cell or column header).
  UiUpdate OnHeaderBitClicked(int column);
  // The header-bit list reports a new first header byte.
  UiUpdate OnHeaderByte(uint8_t value);

  UiUpdate OnFilterAdd();
  // The selected values of the physical, functional and header-ID lists.
  UiUpdate OnFilterRemove(const std::array<std::vector<uint8_t>, 3>& selected);
  UiUpdate OnIfrAddModify();
  UiUpdate OnIfrRemove(const std::vector<uint8_t>& selected);
  // "Set receive all(No IFR)" and "SAE OBD2 Default".
  UiUpdate OnLoadSetting(int setting);

  UiUpdate OnBnClickedSendFrame();
  // Starts or stops the keep-wake timer.
  UiUpdate OnBnClickedStartWakeMsg();

  // Caption of the plug-in box of Start and Send Frame.
  const char* NotConnectedCaption() const override;
  MessageBoxCall DownloadError() const override;

 protected:
  // Stop, and the end of a worker that ended by itself: the keep-wake button goes back to
  // "Start WakeMsg", disabled until the next Start.
  UiUpdate OnTimersStopped() override;
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  void ViewsChanged(bool lists) const {
    if (viewListener_) viewListener_(lists);
  }
  // ID (unless `withId` is false: the ID edit itself is being typed in), Target, Source, DLC,
  // DATA and the header-bit list from the frame; raises the length nibble to the header's + 1.
  UiUpdate ShowFrame(bool withId);
  UiUpdate OnDataText(const std::string& text);
  UiUpdate OnIdbuffText(const std::string& text);
  UiUpdate OnIfr3Text(int buffer, const std::string& text);
  UiUpdate ShowIfr3(int buffer) const;
  UiUpdate OnIfr3CrcClicked(bool checked);
  UiUpdate OnYzzSelection(int id, int index);
  UiUpdate SetOneByteMode(bool on);

  std::array<std::string, 8> bitCells_;
  ViewListener viewListener_;
  // Timer 1: the keep-wake frame, at least 100 ms apart.
  PeriodicFrame& keepWake_;
};

}  // namespace vq
