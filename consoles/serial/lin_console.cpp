/*
 * Turns the LIN dialog's events into UiUpdates over the register image, its 64-entry ID table, the
 * LACKB buffers, the eight slave response rows and the master frame. The master ID's table entry,
 * at `masterId & 0x3F`, decides two things. Its LENC gives `idLen`, which fixes or frees the data
 * length, and its SRP decides whether the frame carries data at all. For this reason every change
 * to the ID, the data or the table recomputes the checksum and the data edit's state. Send queues
 * `MasterFrame`, each SET queues a LACKB register write, and IDs typed in decimal are held to 0 to
 * 63.
 */
#include "consoles/serial/lin_console.h"

#include <algorithm>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_validators.h"
#include "consoles/serial/lin_profile.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

namespace lin_texts {
const char* const kCaption = "LIN 1.x LIN2.x";
const char* const kNotConnectedCaption = "Device Not Connect";
const char* const kDownloadErrorCaption = "ERROR";
const char* const kRowValidId = "Valid ID: 0-63";
const char* const kMasterValidId = "Valid ID : 0-63";
const char* const kLengthMax8 = "Length must <=8";
const char* const kDataLengthAsDefined = "Data Length must be length as difined in ID Table";
const char* const kFrameDataMax = "Frame Data Length <=255 bytes";
const char* const kStopBeforeModify = "Please Stop VQ2640, then  Modify ID table";
const char* const kAutoRespondGroup = "Repond auto from LACKBx (Slave)";
const char* const kSlaveRowsGroup = "Repond Data as Slave (Application Repond)";
const char* const kMasterGroup = "Master Send (ID or Master Task )";
const char* const kAutoBaudSlaveText = "Auto Baudrate on Slave (LAB)";
}  // namespace lin_texts

using namespace lin_ids;
namespace texts = lin_texts;

namespace {

// Identifiers typed as decimal: above 63, however large, they become 63 with the message.
DecimalRule IdRule(const char* message) { return {0, static_cast<uint32_t>(kLinMaxId), nullptr, message}; }

// The index of a control in one of the numbered groups, -1 when it is none of them.
template <size_t N>
int IndexOf(const int (&ids)[N], int id) {
  // A linear search: the first matching position wins.
  for (size_t i = 0; i < N; ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

LinConsole::LinConsole(ConsoleTimers& timers)
    : ConsoleLogic(timers), panel_(LinProfile().panel, image.kline, baudIndex), editor_(image.idTable) {
  SetPanel(&panel_);
  LoadDefaultSettings();
}

void LinConsole::LoadDefaultSettings() {
  image = LinDefaultImage();
  // Each row of a default `LinSlaveRows` is copied in through `SetId` and `SetData`.
  const LinSlaveRows defaults;
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    slaveRows.SetId(k, defaults.Row(k).id);
    slaveRows.SetData(k, defaults.Row(k).data);
  }
  masterId = 0x30;
  masterDataCount = 8;
  // Each byte is set to its own index, cut to 8 bits, so the default frame's data reads 00 01 02
  // 03 04 05 06 07 over the eight bytes in use.
  for (size_t i = 0; i < masterData.size(); ++i) masterData[i] = static_cast<uint8_t>(i);
  // This must come last: `idLen` and the checksum depend on the ID table that `LinDefaultImage`
  // has just loaded. The returned update is discarded here.
  UpdateChecksum();
}

// The checksum is summed over `idLen` bytes when the entry fixes a length, and over
// `masterDataCount` only when `idLen` is 0. For example, with a fixed length of 4, only
// `masterData[0..3]` count, whatever DLC shows.
UiUpdate LinConsole::UpdateChecksum() {
  const uint8_t entry = image.idTable[masterId & 0x3F];
  idLen = LinDataLength(LinLenc(entry));
  const size_t summed = static_cast<size_t>(idLen != 0 ? idLen : masterDataCount);
  checksum = LinFrameChecksum(entry, masterId, masterData.data(), summed);
  UiUpdate update;
  update.SetText(kChecksum, HexByteText(checksum));
  update.SetText(kIdLen, std::to_string(idLen));
  return update;
}

UiUpdate LinConsole::EnableMasterData() const {
  UiUpdate update;
  // With SRP set the edit is disabled, and `MasterFrame` sends the ID alone.
  update.Enable(kData, !LinSrp(image.idTable[masterId & 0x3F]));
  return update;
}

UiUpdate LinConsole::ShowMasterData() const {
  UiUpdate update;
  update.SetText(kData, BytesToHexText(masterData.data(), static_cast<size_t>(masterDataCount)));
  update.SetText(kDlc, std::to_string(masterDataCount));
  return update;
}

UiUpdate LinConsole::UpdateControls() {
  // The baud row is forced to 7 and its BRG copied into the image before the panel shows them,
  // overriding any earlier choice.
  baudIndex = 7;
  image.kline.brg = g_BaudRateTable[baudIndex].brg;
  UiUpdate update = panel_.ShowAll();
  update.Check(kAutoBaudSlave, (image.kline.ufrmcom & kLinAutoBaud) != 0);
  for (size_t n = 0; n < kLinLackbCount; ++n) {
    update.SetText(kLackb[n], BytesToHexText(image.lackb[n].data(), kLinLackbSize));
  }
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    const LinResponseRow row = slaveRows.Row(k);
    update.SetText(kRowId[k], std::to_string(row.id));
    update.SetText(kRowData[k], BytesToHexText(row.data.data(), row.data.size()));
  }
  update.SetText(kMasterId, std::to_string(masterId));
  update.Append(ShowMasterData());
  update.Append(UpdateChecksum());
  update.Append(EnableMasterData());
  return update;
}

UiUpdate LinConsole::OnIdTableChanged() {
  // `UpdateChecksum` runs first so that `NormaliseMasterData` sees the `idLen` of the changed
  // table.
  UiUpdate update = UpdateChecksum();
  update.Append(EnableMasterData());
  update.Append(NormaliseMasterData());
  return update;
}

std::vector<std::array<std::string, 7>> LinConsole::IdListRows() const {
  std::vector<std::array<std::string, 7>> rows;
  rows.reserve(kLinIdCount);
  for (size_t id = 0; id < kLinIdCount; ++id) rows.push_back(LinIdListRow(static_cast<int>(id), image.idTable[id]));
  return rows;
}

int LinConsole::WriteLinRegisters() const { return RunDownload(LinDownloadPlan(image)); }

StartCommandBytes LinConsole::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody LinConsole::Worker() { return BindWorker(&LinThreadProc, slaveRows); }

std::vector<uint8_t> LinConsole::MasterFrame() const {
  std::vector<uint8_t> frame{masterId};
  if (!LinSrp(image.idTable[masterId & 0x3F])) {
    // Only the first `masterDataCount` bytes go out. No checksum byte is appended.
    frame.insert(frame.end(), masterData.begin(), masterData.begin() + masterDataCount);
  }
  return frame;
}

UiUpdate LinConsole::NormaliseMasterData() {
  // With a free length, the count stays as typed and is only shown again.
  if (idLen == 0) return ShowMasterData();
  // Past the count the data holds zeros (typed data clears the rest) or the bytes a shorter ID cut
  // off, which a longer ID takes back: typing an ID passes through others, key by key.
  masterDataCount = idLen;
  UiUpdate update = ShowMasterData();
  update.Append(UpdateChecksum());
  return update;
}

UiUpdate LinConsole::OnMasterIdText(const std::string& text) {
  UiUpdate update;
  // `result.stored` holds the clamped value, so an entry above 63 is stored as 63.
  const FieldValidation result = ValidateDecimal(IdRule(texts::kMasterValidId), text);
  masterId = static_cast<uint8_t>(result.stored);
  if (result.rewrittenText) update.SetText(kMasterId, *result.rewrittenText);
  update.Append(UpdateChecksum());
  update.Append(EnableMasterData());
  update.Append(NormaliseMasterData());
  if (result.message) update.Box(*result.message);
  return update;
}

UiUpdate LinConsole::OnMasterDataText(const std::string& text) {
  std::vector<uint8_t> bytes;
  // The limit is the ID's fixed length when it has one, otherwise the LIN maximum frame length.
  // Fewer bytes than `idLen` are accepted here; on focus loss, `NormaliseMasterData` raises the
  // count back to `idLen`.
  UiUpdate update = idLen != 0 ? ReadHexEdit(kData, text, static_cast<size_t>(idLen), texts::kDataLengthAsDefined, bytes)
                               : ReadHexEdit(kData, text, kLinMaxFrameData, texts::kFrameDataMax, bytes);
  // Bytes not entered are 0, so that the checksum shown is the one of the frame that goes out.
  std::fill(masterData.begin(), masterData.end(), 0);
  std::copy(bytes.begin(), bytes.end(), masterData.begin());
  // DLC follows the bytes actually typed, not `idLen`.
  masterDataCount = static_cast<int>(bytes.size());
  update.Append(UpdateChecksum());
  update.SetText(kDlc, std::to_string(masterDataCount));
  return update;
}

UiUpdate LinConsole::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  if (id == kMasterId) return OnMasterIdText(text);
  if (id == kData) return OnMasterDataText(text);
  if (const int row = IndexOf(kRowId, id); row >= 0) {
    const FieldValidation result = ValidateDecimal(IdRule(texts::kRowValidId), text);
    // The row's ID is stored at once, so the worker answers with it from its next use of
    // `slaveRows`.
    slaveRows.SetId(static_cast<size_t>(row), static_cast<uint8_t>(result.stored));
    if (result.rewrittenText) update.SetText(id, *result.rewrittenText);
    if (result.message) update.Box(*result.message);
    return update;
  }
  const int lackb = IndexOf(kLackb, id);
  const int rowData = IndexOf(kRowData, id);
  if (lackb < 0 && rowData < 0) return update;
  // Eight bytes at most; bytes not entered are 0.
  std::vector<uint8_t> bytes;
  update = ReadHexEdit(id, text, 8, texts::kLengthMax8, bytes);
  // The array starts zeroed, so unused positions end up 0 after the copy.
  std::array<uint8_t, 8> eight{};
  std::copy(bytes.begin(), bytes.end(), eight.begin());
  if (lackb >= 0) {
    image.lackb[static_cast<size_t>(lackb)] = eight;
  } else {
    slaveRows.SetData(static_cast<size_t>(rowData), eight);
  }
  return update;
}

UiUpdate LinConsole::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  if (id == kData) {
    // Free length: only the edit is rewritten. Fixed length: the data is padded or cut to `idLen`
    // first.
    if (idLen == 0) return update.SetText(kData, BytesToHexText(masterData.data(), static_cast<size_t>(masterDataCount)));
    return NormaliseMasterData();
  }
  if (const int n = IndexOf(kLackb, id); n >= 0) {
    return update.SetText(id, BytesToHexText(image.lackb[static_cast<size_t>(n)].data(), kLinLackbSize));
  }
  if (const int k = IndexOf(kRowData, id); k >= 0) {
    const LinResponseRow row = slaveRows.Row(static_cast<size_t>(k));
    return update.SetText(id, BytesToHexText(row.data.data(), row.data.size()));
  }
  return update;
}

UiUpdate LinConsole::OnOwnClicked(int id, bool checked) {
  if (id == kAutoBaudSlave) {
    // This flips only the `kLinAutoBaud` bit of `ufrmcom`, the byte that `StartMode` sends as the
    // start packet's mode.
    image.kline.ufrmcom = static_cast<uint8_t>(checked ? image.kline.ufrmcom | kLinAutoBaud
                                                       : image.kline.ufrmcom & ~kLinAutoBaud);
  }
  return UiUpdate();
}

UiUpdate LinConsole::OnButton(int id) {
  if (id == kSend) return OnBnClickedSend();
  // The button's position in `kSetLackb` picks the LACKB buffer.
  if (const int n = IndexOf(kSetLackb, id); n >= 0) return OnBnClickedSetLackb(static_cast<size_t>(n));
  return UiUpdate();
}

UiUpdate LinConsole::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  // No checksum byte: the chip adds it.
  QueueUartFrame(MasterFrame(), kInitNone);
  return update;
}

UiUpdate LinConsole::OnBnClickedSetLackb(size_t n) {
  // An index out of range queues nothing.
  if (n < kLinLackbCount) QueueRegisterWrite(LinLackbWritePacket(n, image.lackb[n]));
  return UiUpdate();
}

bool LinConsole::MayOpenEditorFromList(UiUpdate& update) const {
  // The editor opens only while no protocol run is active. Otherwise the box asks for Stop first.
  if (!g_ProtocolRunning.load()) return true;
  update.Box(texts::kStopBeforeModify);
  return false;
}

}  // namespace vq
