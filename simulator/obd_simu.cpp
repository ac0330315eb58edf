/*
 * Holds the console logic of the OBD simulator window: the selected bus, the summary and table-row
 * texts, and the start bytes, register download and worker thread of a run. Selecting a bus loads
 * the K-line register image or sets the J1850 or CAN mode flag in the shared parameters, and
 * refreshes the summary line. The item table and the parameters are globals shared with the
 * responder threads. Item edits change the table under EcuSimTableMutex, re-sort it and set
 * modified_, which the load and exit confirmations test. Worker threads report status through
 * SetStatus, which posts the text as a UI update.
 */
#include "simulator/obd_simu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/usb_link.h"
#include "platform/message_box.h"
#include "simulator/can_responder.h"
#include "simulator/ecu_setups.h"
#include "simulator/j1850_responder.h"
#include "simulator/sim_file.h"
#include "simulator/sim_responses.h"

namespace vq {

using namespace obd_simu_ids;

namespace obd_simu_texts {
const char* const kCaption = "ECU - OBD Simulator";
const char* const kListHeading = "Repond Message（Modify with Double Click Item）";
const char* const kNegativeLabel = "ECU Respond:  Header +0x7F  SID  0x11  (Sevice not Supported)";
const char* const kColumnHeadings[12] = {"En",    "SID",           "PID",   "OPTDATA", "Protocol.S",     "A.SID/PID/DATA",
                                         "M.CNT", "M1Len",         "Message 1 Data", "M2Len", "Message 2 Data", "Message Note"};
const int kColumnWidths[12] = {30, 50, 50, 90, 80, 140, 50, 50, 140, 50, 100, 440};
const char* const kSelectItems = "Please Select Items !";
const char* const kSelectItemsCaption = "Select Item";
const char* const kDeleteQuestion = "Are you sure to Delete %d Items?";
const char* const kLoadQuestion =
    "the Current Item or Para have been Modified,and not Save。\nDo You Want to Load new data?";
const char* const kExitQuestion = "the Current Item or Para have been Modified。\nDo You Want to Exit";
const char* const kSetupError = "Device Error  !";
const char* const kFileType = "Ecu Simulator file(*.sim)";
}  // namespace obd_simu_texts

namespace {

// Callers pass all arguments as unsigned, and arguments the format does not use are ignored.
// Output longer than 127 characters is cut.
std::string Printf(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// A klineBrg of 239 is shown as 10400 and any other value as 9600. The trailing spaces separate
// the value from the next label.
std::string BaudText(const EcuSimParams& p) { return p.klineBrg == 239 ? "10400   " : "9600   "; }

// Bytes as "%.2X" each followed by `separator`, or "-" for none.
std::string BytesOrDash(const uint8_t* bytes, int32_t count, const char* separator) {
  // Every byte is followed by the separator, including the last: {0x10, 0x0A} with " " gives "10
  // 0A ".
  if (count <= 0) return "-";
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += Printf("%.2X", bytes[i]) + separator;
  return text;
}

// Keeps a stored length within the field's size, so a length of -3 formats as 0 bytes.
int32_t Held(int32_t length, int32_t field) { return std::clamp<int32_t>(length, 0, field); }

}  // namespace

// An unknown bus, including -1, yields an empty summary.
std::string EcuSimSummaryText(int bus, const EcuSimParams& p) {
  switch (bus) {
    case kBusIso9141:
      return "ECU as ISO9141-2   Baudrate: " + BaudText(p) + "5Baudrate InitAddress: " +
             Printf("0x%.2X", p.iso9141Address) + "\nReq.Header: " + HeaderText(p.iso9141RequestHeader) +
             "    Ack.Header: " +
             Printf("%.2X %.2X %.2X", p.iso9141ResponseHeader0, p.iso9141ResponseHeader1, p.iso9141ResponseHeader2);
    case kBusIso14230Slow:
      return "ECU as ISO14230 SlowInit   Baudrate: " + BaudText(p) + "5Baudrate InitAddress: " +
             Printf("0x%.2X", p.iso14230SlowAddress) + "\nReq.Func_Address: " +
             Printf("0x%.2X Req.Phys_Address: 0x%.2X", p.iso14230FunctionalAddress, p.iso14230PhysicalAddress) +
             Printf("   Key Word: %.2X %.2X  Target Addr: %.2X", p.iso14230KeyWord1, p.iso14230KeyWord2,
                    p.iso14230TesterAddress);
    case kBusIso14230Fast:
      return "ECU as ISO14230 Fastinit   Baudrate: " + BaudText(p) + "LowPuls Time: " +
             Printf("%.d ms", p.fastInitLowMs) + "\nReq.Func_Address: " +
             Printf("0x%.2X     Req.Phys_Address: 0x%.2X", p.iso14230FunctionalAddress, p.iso14230PhysicalAddress) +
             Printf("      Target Address: 0x%.2X", p.iso14230TesterAddress);
    case kBusJ1850Vpw:
    // VPW and PWM share one layout and differ only in the header fields and the rate tag.
    case kBusJ1850Pwm: {
      const bool pwm = bus == kBusJ1850Pwm;
      return "FunctionReqHeader:  " + HeaderText(pwm ? p.pwmFunctionalRequest : p.vpwFunctionalRequest) +
             "     Function Repond Header: " + HeaderText(pwm ? p.pwmFunctionalResponse : p.vpwFunctionalResponse) +
             "\n PhysicalReqHeader:  " + HeaderText(pwm ? p.pwmPhysicalRequest : p.vpwPhysicalRequest) +
             "      Physical Repond Header: " + HeaderText(pwm ? p.pwmPhysicalResponse : p.vpwPhysicalResponse) +
             (pwm ? "      < J1850 PWM 41.6KBPS >" : "      < J1850 VPW 10.4KBPS >");
    }
    case kBusCan11:
    case kBusCan29: {
      const bool standard = bus == kBusCan11;
      // 11-bit IDs print as three hex digits and 29-bit IDs as eight: 0x7DF gives "0x7DF" and
      // 0x18DB33F1 gives "0x18DB33F1".
      const char* id = standard ? "0x%.3X" : "0x%.8X";
      return std::string(standard ? "ECU as CAN 11bits   Baudrate: " : "ECU as CAN 29bits   Baudrate: ") +
             (p.canKbps == 500 ? "500kpbs   " : "250kpbs   ") + "\n Function Req ID: " +
             Printf(id, standard ? p.can11FunctionalRequest : p.can29FunctionalRequest) +
             (standard ? "    Physical Req.ID: " : "    Physical Req ID: ") +
             Printf(id, standard ? p.can11PhysicalRequest : p.can29PhysicalRequest) + "    Ack.Respobd ID: " +
             Printf(id, standard ? p.can11PhysicalResponse : p.can29PhysicalResponse);
    }
    default:
      return std::string();
  }
}

std::array<std::string, 12> EcuSimItemRow(const EcuSimItem& item) {
  std::array<std::string, 12> row;
  const int32_t request = Held(item.requestLength, sizeof item.request);
  row[0] = item.enable ? "Y" : "N";
  // The SID column always shows request[0], even when the request length is 0.
  row[1] = Printf("%.2X", item.request[0]);
  // For a request 01 0C of length 2, the SID shows "01", the PID "0C" and OPTDATA "-". Bytes from
  // index 2 on are joined without a separator.
  row[2] = request < 2 ? "-" : Printf("%.2X", item.request[1]);
  row[3] = request < 3 ? "-" : BytesOrDash(item.request + 2, request - 2, "");
  // Seven protocol bits are printed from bit 6 down to bit 0, so 0x05 shows as "0000101".
  for (int bit = 6; bit >= 0; --bit) row[4] += ((item.protocolBits >> bit) & 1) ? '1' : '0';
  row[5] = BytesOrDash(item.ack, Held(item.ackLength, sizeof item.ack), " ");
  row[6] = std::to_string(item.messageCount);
  row[7] = std::to_string(item.message1Length);
  row[8] = BytesOrDash(item.message1, Held(item.message1Length, kEcuSimMaxMessage), " ");
  row[9] = std::to_string(item.message2Length);
  row[10] = BytesOrDash(item.message2, Held(item.message2Length, kEcuSimMaxMessage), " ");
  row[11] = ItemNote(item);
  return row;
}

ObdSimuLogic::ObdSimuLogic(ConsoleTimers& timers) : ConsoleLogic(timers) {}

void ObdSimuLogic::LoadDefaultFile(const std::string& path) {
  // A default load turns the negative response on, drops any pending answer and clears modified_,
  // then selects the bus the file names.
  g_EcuSimNegativeRespond.store(1);
  g_SendFrameRequest.store(0);
  modified_ = false;
  OnCbnSelchangeBus(LoadDefaultSimFile(path));
}

void ObdSimuLogic::LoadDefaultSettings() { LoadDefaultFile(DefaultSimFilePath()); }

UiUpdate ObdSimuLogic::UpdateControls() {
  UiUpdate update;
  update.Check(kNegativeRespond, g_EcuSimNegativeRespond.load() != 0);
  // The status is only forced to "Stop" while no run is active; during a run the worker sets it.
  if (g_ProtocolRunning.load() == 0) update.SetText(kStatus, ecu_sim_status::kStop);
  update.Select(kBus, bus_);
  if (bus_ >= 0) update.SetText(kSummary, EcuSimSummaryText(bus_, g_EcuSimParams));
  return update;
}

UiUpdate ObdSimuLogic::OnOwnSelectionChanged(int id, int index) {
  return id == kBus ? OnCbnSelchangeBus(index) : UiUpdate();
}

UiUpdate ObdSimuLogic::OnOwnClicked(int id, bool checked) {
  if (id == kNegativeRespond) g_EcuSimNegativeRespond.store(checked ? 1 : 0);
  return UiUpdate();
}

void ObdSimuLogic::SetStatus(const std::string& text) {
  UiUpdate update;
  update.SetText(kStatus, text);
  PostUiUpdate(std::move(update));
}

UiUpdate ObdSimuLogic::OnCbnSelchangeBus(int index) {
  UiUpdate update;
  // An index out of range clears the selection to -1. No summary is shown then, and CanStart
  // refuses a run.
  bus_ = (index >= 0 && index < kEcuSimBusCount) ? index : -1;
  update.Select(kBus, bus_);
  if (bus_ < 0) return update;
  // Only the selected bus's bit is set in the mask.
  g_EcuSimBusMask.store(1u << (bus_ & 31));
  EcuSimParams& p = g_EcuSimParams;
  switch (bus_) {
    // Loading the image here keeps klineImage_.ufrmcom, which StartCommand and OnRunStarting read,
    // in step with the selection. The J1850 and CAN buses only set their mode flag.
    case kBusIso9141: LoadIso9141EcuImage(klineImage_, p); break;
    case kBusIso14230Slow: LoadIso14230SlowEcuImage(klineImage_, p); break;
    case kBusIso14230Fast: LoadIso14230FastEcuImage(klineImage_, p); break;
    case kBusJ1850Vpw: p.j1850Pwm = 0; break;
    case kBusJ1850Pwm: p.j1850Pwm = 1; break;
    case kBusCan11: p.canStandardIds = 1; break;
    case kBusCan29: p.canStandardIds = 0; break;
  }
  update.SetText(kSummary, EcuSimSummaryText(bus_, p));
  return update;
}

bool ObdSimuLogic::CanStart() const { return bus_ >= 0; }

bool ObdSimuLogic::DownloadRegisters() {
  // The K-line cases reload the image from the current parameters and then fall out of the switch
  // to the shared write. The other buses return their own result, and no bus returns false.
  switch (bus_) {
    case kBusIso9141: LoadIso9141EcuImage(klineImage_, g_EcuSimParams); break;
    case kBusIso14230Slow: LoadIso14230SlowEcuImage(klineImage_, g_EcuSimParams); break;
    case kBusIso14230Fast: LoadIso14230FastEcuImage(klineImage_, g_EcuSimParams); break;
    case kBusJ1850Vpw:
    case kBusJ1850Pwm: return WriteJ1850EcuRegisters(g_EcuSimParams) != 0;
    case kBusCan11: return WriteCanEcuRegisters(g_EcuSimParams, true) != 0;
    case kBusCan29: return WriteCanEcuRegisters(g_EcuSimParams, false) != 0;
    default: return false;
  }
  return WriteKLineEcuRegisters(klineImage_) != 0;
}

bool ObdSimuLogic::OnCan() const { return bus_ == kBusCan11 || bus_ == kBusCan29; }

bool ObdSimuLogic::OnJ1850() const { return bus_ == kBusJ1850Vpw || bus_ == kBusJ1850Pwm; }

StartCommandBytes ObdSimuLogic::StartCommand() const {
  // CAN and J1850 send a zero mode byte; only the K-line buses send the image's ufrmcom.
  if (OnCan()) return {0x00, kEngineCan, 0x00};
  // J1850: bytes 1 and 3 of this run's own packet, never what an earlier packet left.
  if (OnJ1850()) return {0x00, kEngineJ1850, 0x00};
  return {klineImage_.ufrmcom, kEngineUart, 0x00};
}

WorkerBody ObdSimuLogic::Worker() {
  // The logic itself is the run context, so it must outlive the worker.
  EcuSimRunContext& context = *this;
  if (OnCan()) return BindWorker(&EcuSimCanThreadProc, context);
  if (OnJ1850()) return BindWorker(&EcuSimJ1850ThreadProc, context);
  return BindWorker(bus_ == kBusIso9141 ? &EcuSim9141ThreadProc : &EcuSim14230ThreadProc, context);
}

UiUpdate ObdSimuLogic::OnRunStarting() {
  // Every run starts with the link waiting for an initialisation and the response queue cleared.
  runModeByte_ = klineImage_.ufrmcom;
  g_EcuSimInitState.store(0);
  ClearEcuSimResponses();
  return UiUpdate();
}

MessageBoxCall ObdSimuLogic::DownloadError() const {
  return {obd_simu_texts::kSetupError, "ERROR", kMbOk | kMbIconExclamation};
}

bool ObdSimuLogic::AddItem(const EcuSimItem& item) {
  // When the append is refused, the table and modified_ stay as they were.
  if (!AppendEcuSimItem(item)) return false;
  SortEcuSimItems();
  modified_ = true;
  return true;
}

bool ObdSimuLogic::EditItem(int index, const EcuSimItem& item, bool replace) {
  if (replace) {
    std::lock_guard<std::mutex> lock(EcuSimTableMutex());
    // The index is checked under the same lock as the write, against the current item count.
    if (index < 0 || index >= g_EcuSimItemCount.load()) return false;
    g_EcuSimItems[index] = item;
  } else if (!AppendEcuSimItem(item)) {
    return false;
  }
  SortEcuSimItems();
  modified_ = true;
  return true;
}

void ObdSimuLogic::DeleteItems(const std::vector<int>& rows) {
  const int32_t count = g_EcuSimItemCount.load();
  std::vector<int> selected;
  for (int row : rows) {
    if (row >= 0 && row < count) selected.push_back(row);
  }
  // Duplicate and out-of-range rows are dropped first, so each selected row is removed once.
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  if (selected.empty()) return;
  const int32_t m = static_cast<int32_t>(selected.size());
  const int32_t kept = count - m;
  {
    std::lock_guard<std::mutex> lock(EcuSimTableMutex());
    g_EcuSimItemCount.store(kept);
    // The holes are filled from the tail, highest selected row first. With 5 items and rows {1,
    // 3}, kept is 3: item 4 moves into slot 3, then slot 3 (now holding item 4) moves into slot 1,
    // leaving items 0, 4 and 2. The sort that follows restores the order.
    for (int32_t k = m - 1; k >= 0; --k) g_EcuSimItems[selected[k]] = g_EcuSimItems[kept + k];
  }
  SortEcuSimItems();
  modified_ = true;
}

std::vector<std::array<std::string, 12>> ObdSimuLogic::Rows() const {
  std::vector<std::array<std::string, 12>> rows;
  const int32_t count = g_EcuSimItemCount.load();
  // One row is produced per item, in table order.
  for (int32_t i = 0; i < count; ++i) rows.push_back(EcuSimItemRow(g_EcuSimItems[i]));
  return rows;
}

UiUpdate ObdSimuLogic::ApplyParams(const EcuSimParams& params) {
  // Re-selecting the current bus rebuilds the K-line image or the mode flag, and the summary, from
  // the new parameters.
  g_EcuSimParams = params;
  modified_ = true;
  return OnCbnSelchangeBus(bus_);
}

bool ObdSimuLogic::SaveToFile(const std::string& chosenPath) {
  // With no bus selected, the file records bus 0. On error, modified_ stays set.
  if (SaveSimFile(SimFilePath(chosenPath), bus_ < 0 ? 0 : bus_) != SimFileError::kNone) {
    AppMessageBox(kSaveFileErrorText);
    return false;
  }
  modified_ = false;
  return true;
}

bool ObdSimuLogic::ConfirmLoad() const {
  // The user is asked only when there are unsaved changes; OK lets the load go ahead.
  return !modified_ || ShowMessageBox(obd_simu_texts::kLoadQuestion, "Information",
                                      kMbOkCancel | kMbIconExclamation) == kIdOk;
}

bool ObdSimuLogic::ConfirmExit() {
  if (modified_ && ShowMessageBox(obd_simu_texts::kExitQuestion, "Information",
                                  kMbOkCancel | kMbIconExclamation) != kIdOk) {
    return false;
  }
  // Cleared so that the exit is not questioned a second time.
  modified_ = false;
  return true;
}

bool ObdSimuLogic::LoadFromFile(const std::string& path, UiUpdate* update) {
  int32_t bus = 0;
  // On failure the update and modified_ are left untouched; on success the bus stored in the file
  // is selected.
  if (!LoadSimFile(path, &bus)) return false;
  update->Append(OnCbnSelchangeBus(bus));
  modified_ = false;
  return true;
}

}  // namespace vq
