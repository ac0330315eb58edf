/*
 * Keeps the J1850 register image and one frame record, and turns each control event into a
 * UiUpdate the window applies. Typing writes straight into the image or the frame, while losing
 * focus redraws the field from that state. Buttons add or remove header-filter bits and IFR
 * entries, load a default setting, queue the frame, or arm the keep-wake timer. The frame record
 * keeps a header-length flag in byte 0, the frame length in the low nibble of byte 1 and the
 * header from byte 4, and ShowFrame derives every frame field from it. ViewsChanged tells the
 * window when to reread the header-bit cells and, with `lists`, the four lists.
 */
#include "consoles/serial/j1850_console.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/data_entry.h"
#include "consoles/serial/j1850_worker.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_validators.h"
#include "device/usb_link.h"

namespace vq {

namespace j1850_texts {
const char* const kVpwCaption = "J1850 VPW 10.4KPBS";
const char* const kPwmCaption = "J1850 PWM 41.6KPBS";
const char* const kNotConnectedCaption = "No Connect Device";
const char* const kDownloadError = "Device error!";
const char* const kDownloadErrorCaption = "ERROR";
const char* const kCloseRefusalCaption = "Please Stop VQ2640!";
const char* const kFilterEmpty = "Please Input  Address or ID!";
const char* const kFilterEmptyCaption = "Please Input";
const char* const kFilterDuplicate[3] = {"This Physical Address has been in LIST!",
                                         "This Functional Address has been in LIST!", "This ID has been in LIST!"};
const char* const kSelectItems = "Please Select one Item or Multi Items !";
const char* const kSelectItemsCaption = "Please Select Item";
const char* const kIfrIdEmpty = "Please Input ID!";
const char* const kIfrIdEmptyCaption = "Please ID";
const char* const kIfrWrongType = "Select a wrong Type";
const char* const kIfrWrongTypeCaption = "ERROR";
const char* const kIfrTypeZero = "IFR Type=0,IFR must be one of Type1/2/3";
const char* const kIfrTypeZeroCaption = "Note";
const char* const kIdbuffTooLong = "IFR IDBUFF Max Length is 8 bytes!";
const char* const kIfr3TooLong[2] = {"IFR3 Buffer Max Length is 10 bytes", "IFR3 Buffer Max Length is 10 bytes!"};
const char* const kFrameTooLong = " Length of Frame(Include Header+data)must less than 12 bytes!";
const char* const kKeepWakeStart = "Start KeepWake";
const char* const kKeepWakeStop = "Stop KeepWake";
const char* const kKeepWakeReset = "Start WakeMsg";
const char* const kKeepWakeNoPeriod = "Please input the KeepWake Timer (ms)!";
const char* const kKeepWakeMinimum = "MIN: 100ms";
const char* const kHeaderBitTitles[9] = {"X", "P", "P", "P", "H", "K", "Y", "Z", "Z"};
}  // namespace j1850_texts

using namespace j1850_ids;
namespace texts = j1850_texts;

namespace {

// Byte 0 of the record carries the one-byte-header flag and the low nibble of byte 1 the frame
// length; the header bytes begin here.
constexpr size_t kFrameOffset = 4;
// Indexed by IFR3 buffer (0 or 1), so one handler serves both buffers' edits.
constexpr int kIfr3Edit[2] = {kIfr3B0, kIfr3B1};
constexpr int kIfr3LengthEdit[2] = {kIfr3B0Length, kIfr3B1Length};
// In the order of J1850FilterKind, so a radio's position here is its filter kind (used by
// OnOwnClicked).
constexpr int kFilterRadios[3] = {kFilterPhysical, kFilterFunctional, kFilterHeaderId};

// The YZZCON entry (row) of a combo among one column's eight, or -1.
int YzzEntry(const int* ids, int id) {
  // Each column array holds eight ids, one per YZZCON entry; for example id 1034 in kYzzNb gives
  // entry 2.
  for (int k = 0; k < 8; ++k) {
    if (ids[k] == id) return k;
  }
  return -1;
}

// An edit counts as empty when none of its characters is a hex digit, so a blank or "x" is refused
// like an empty field.
bool HasHexDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

// Always all eight bytes, trailing zeros included, because the buffer is fixed in size.
std::string Array8Text(const std::array<uint8_t, kJ1850IdbuffSize>& bytes) {
  return HexBytesText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

// Any kind other than physical or functional falls to the header-ID bit. One hdfilter byte can
// carry bits of several kinds, so a value may appear in more than one list.
uint8_t J1850FilterBit(int kind) {
  switch (kind) {
    case kFilterKindPhysical:
      return kHdFilterPhysical;
    case kFilterKindFunctional:
      return kHdFilterFunctional;
    default:
      return kHdFilterHeaderId;
  }
}

std::string J1850FilterLine(uint8_t value) { return "0x" + HexByteText(value); }

std::string J1850IfrLine(uint8_t id, uint8_t control) {
  const IfrControl c = IfrControl::Decode(control);
  char text[64];
  // Each decoded field is printed in decimal; four fields of at most three digits fit the 64-byte
  // buffer.
  std::snprintf(text, sizeof text, " IFRT:%d IDSEL:%d IF3SEL:%d NB:%d", c.ifrt, c.idsel, c.ifr3sel, c.nb);
  return J1850FilterLine(id) + text;
}

J1850Console::J1850Console(ConsoleTimers& timers, bool pwmMode)
    : ConsoleLogic(timers),
      m_PwmMode(pwmMode),
      keepWake_(AddPeriodicFrame(kKeepWakeTimerId, kKeepWakeMinPeriodMs, [this] {
        // The text is parsed on every tick, so edits to it take effect at the next tick without
        // re-arming the timer.
        size_t count = 0;
        const J1850Record record = J1850KeepWakeRecord(keepWakeText, count);
        if (count > 0) QueueJ1850Frame(record);  // an empty text is no frame
      })) {
  // The default frame and the keep-wake text carry the same five bytes, only the first header byte
  // differing by bus mode.
  const uint8_t first = pwmMode ? 0x61 : 0x68;
  frame = J1850RecordOf(0x00, {first, 0x6A, 0xF1, 0x01, 0x00});
  keepWakeText = pwmMode ? "61 6A  F1 01 00" : "68 6A  F1 01 00";
  // The header-bit cells start from the default first byte so the list has content before the
  // first ShowFrame.
  bitCells_ = J1850HeaderBitCells(first);
  // Runs after the frame is built because it clears the frame's one-byte-header flag.
  LoadDefaultSettings(kJ1850ReceiveAll);
}

void J1850Console::LoadDefaultSettings(int setting) {
  // Only the register image is replaced; the frame's bytes stay, apart from its header flag.
  LoadJ1850Setting(image, setting, m_PwmMode);
  // Both settings choose the consolidated header: the frame's flag follows, so the frame and the
  // register image never disagree about the header length.
  frame[0] = static_cast<uint8_t>(frame[0] & ~kJ1850RecordOneByteHeader);
}

// Returns RunDownload's result for the J1850 plan; DownloadRegisters treats any nonzero value as
// success.
int J1850Console::WriteJ1850Registers() const { return RunDownload(J1850DownloadPlan(image)); }

StartCommandBytes J1850Console::StartCommand() const { return {0x00, kEngineJ1850, 0x00}; }

WorkerBody J1850Console::Worker() { return BindWorker(&J1850ThreadProc, *this); }

std::vector<std::pair<uint8_t, std::string>> J1850Console::FilterLines(int kind) const {
  std::vector<std::pair<uint8_t, std::string>> lines;
  const uint8_t bit = J1850FilterBit(kind);
  // Every one of the 256 values is checked, so the lines come out in value order.
  for (int v = 0; v < 256; ++v) {
    if (image.hdfilter[v] & bit) lines.emplace_back(static_cast<uint8_t>(v), J1850FilterLine(static_cast<uint8_t>(v)));
  }
  return lines;
}

std::vector<std::pair<uint8_t, std::string>> J1850Console::IfrLines() const {
  std::vector<std::pair<uint8_t, std::string>> lines;
  for (int id = 0; id < 256; ++id) {
    // OnIfrRemove clears an ID's control byte to drop it from this list.
    if (image.IdIfrPresent(static_cast<uint8_t>(id))) {
      lines.emplace_back(static_cast<uint8_t>(id), J1850IfrLine(static_cast<uint8_t>(id), image.idifrcon[id]));
    }
  }
  return lines;
}

// ---- Showing ----------------------------------------------------------------------------------

UiUpdate J1850Console::ShowFrame(bool withId) {
  UiUpdate update;
  // The length nibble counts the header, the data and one byte more; if it is below header + 1 it
  // is raised, keeping the upper nibble. With a three-byte header and a nibble of 2 it becomes 4.
  const size_t h = HeaderLength();
  if (FrameLength() < h + 1) frame[1] = static_cast<uint8_t>((frame[1] & 0xF0) | (h + 1));
  if (withId) update.SetText(kId, HexByteText(frame[kFrameOffset]));
  update.Enable(kId, true);
  // In one-byte mode the cells show "-" and the list is disabled; otherwise they are decoded from
  // the first header byte.
  if (OneByteMode()) {
    bitCells_.fill("-");
    update.Enable(kHeaderBits, false);
  } else {
    bitCells_ = J1850HeaderBitCells(frame[kFrameOffset]);
    update.Enable(kHeaderBits, true);
  }
  // A one-byte header has no target or source bytes, so both fields show "-" and are disabled.
  if (h == 1) {
    update.SetText(kTarget, "-").SetText(kSource, "-");
    update.Enable(kTarget, false).Enable(kSource, false);
  } else {
    update.SetText(kTarget, HexByteText(frame[kFrameOffset + 1])).SetText(kSource, HexByteText(frame[kFrameOffset + 2]));
    update.Enable(kTarget, true).Enable(kSource, true);
  }
  const size_t length = FrameLength();
  update.SetText(kDlc, std::to_string(length));
  const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(kFrameOffset + h);
  // With a three-byte header and length 5 this gives one data byte, the one at record offset 7.
  const size_t dataCount = length > h + 1 ? length - h - 1 : 0;
  update.SetText(kData, HexBytesText(std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(dataCount))));
  // The header-bit cells may have changed; the lists have not.
  ViewsChanged(false);
  return update;
}

UiUpdate J1850Console::ShowIfr3(int buffer) const {
  UiUpdate update;
  const auto& bytes = image.Ifr3(buffer);
  const size_t count = image.Ifr3DataCount(buffer);
  // Only the buffer's data bytes are shown, out of its ten places; the length edit shows the
  // register itself.
  update.SetText(kIfr3Edit[buffer], HexBytesText(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count))));
  update.SetText(kIfr3LengthEdit[buffer], std::to_string(image.Ifr3Length(buffer)));
  return update;
}

// Every control is set from the state, the frame last; ViewsChanged(true) then makes the window
// reread the cells and all lists.
UiUpdate J1850Console::UpdateControls() {
  UiUpdate update;
  update.Check(kOneByteHeader, OneByteMode()).Check(kConsolidatedHeader, !OneByteMode());
  update.Check(kIfr3IncludeCrc, image.Ifr3IncludesCrc());
  for (int k = 0; k < 8; ++k) {
    const IfrControl c = IfrControl::Decode(image.yzzcon[k]);
    update.Select(kYzzIfrt[k], c.ifrt).Select(kYzzNb[k], c.nb).Select(kYzzIdsel[k], c.idsel);
    update.Select(kYzzIfr3sel[k], c.ifr3sel);
  }
  // Exactly one radio is checked while filterKind is 0 to 2.
  for (int kind = 0; kind < 3; ++kind) update.Check(kFilterRadios[kind], filterKind == kind);
  update.SetText(kIdbuff, Array8Text(image.idbuff));
  update.Append(ShowIfr3(0)).Append(ShowIfr3(1));
  update.SetText(kKeepWakePeriod, std::to_string(keepWakePeriodMs));
  update.SetText(kKeepWakeData, keepWakeText);
  update.Append(ShowFrame(true));
  ViewsChanged(true);
  return update;
}

// ---- The frame ----------------------------------------------------------------------------

UiUpdate J1850Console::OnDataText(const std::string& text) {
  const size_t h = HeaderLength();
  std::vector<uint8_t> data;
  // The data's room is the largest frame length less the header and the one extra byte counted in
  // the length nibble.
  UiUpdate update = ReadHexEdit(kData, text, kJ1850MaxFrameLength - 1 - h, texts::kFrameTooLong, data);
  // The data replace everything after the header: nothing of a longer earlier frame stays.
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(kFrameOffset + h), frame.end(), 0);
  std::copy(data.begin(), data.end(), frame.begin() + static_cast<std::ptrdiff_t>(kFrameOffset + h));
  // For example a three-byte header with two data bytes sets the nibble to 6.
  frame[1] = static_cast<uint8_t>((frame[1] & 0xF0) | (h + 1 + data.size()));
  update.SetText(kDlc, std::to_string(FrameLength()));
  return update;
}

UiUpdate J1850Console::OnHeaderByte(uint8_t value) {
  // The first header byte can change the header length, so ShowFrame re-derives the length nibble
  // and the fields.
  frame[kFrameOffset] = value;
  return ShowFrame(true);
}

UiUpdate J1850Console::OnHeaderBitClicked(int column) {
  // Columns 1 to 8 map to cells 0 to 7; in one-byte mode the cells are "-", so clicks are ignored.
  if (column < 1 || column > 8 || OneByteMode()) return UiUpdate();
  // The toggle works on a copy; bitCells_ is replaced by ShowFrame from the packed byte.
  std::array<std::string, 8> cells = bitCells_;
  J1850ToggleHeaderBit(cells, static_cast<size_t>(column - 1));
  return OnHeaderByte(J1850PackHeaderBits(cells));
}

UiUpdate J1850Console::SetOneByteMode(bool on) {
  if (on) {
    // The register bit and the record flag change together so image and frame agree on the header
    // length.
    image.jcon0 = static_cast<uint8_t>(image.jcon0 | kJcon0OneByteHeader);
    frame[0] = static_cast<uint8_t>(frame[0] | kJ1850RecordOneByteHeader);
  } else {
    image.jcon0 = static_cast<uint8_t>(image.jcon0 & ~kJcon0OneByteHeader);
    frame[0] = static_cast<uint8_t>(frame[0] & ~kJ1850RecordOneByteHeader);
  }
  return ShowFrame(true);
}

// ---- Image editors ------------------------------------------------------------------------

UiUpdate J1850Console::OnIdbuffText(const std::string& text) {
  std::vector<uint8_t> bytes;
  UiUpdate update = ReadHexEdit(kIdbuff, text, kJ1850IdbuffSize, texts::kIdbuffTooLong, bytes);
  // Cleared first so shorter input leaves no bytes of the earlier text.
  image.idbuff.fill(0);
  std::copy(bytes.begin(), bytes.end(), image.idbuff.begin());
  return update;
}

UiUpdate J1850Console::OnIfr3Text(int buffer, const std::string& text) {
  // With the CRC in the buffer the data get nine places.
  const size_t room = image.Ifr3IncludesCrc() ? kJ1850Ifr3Size - 1 : kJ1850Ifr3Size;
  std::vector<uint8_t> bytes;
  UiUpdate update = ReadHexEdit(kIfr3Edit[buffer], text, room, texts::kIfr3TooLong[buffer], bytes);
  auto& buffer10 = image.Ifr3(buffer);
  buffer10.fill(0);
  std::copy(bytes.begin(), bytes.end(), buffer10.begin());
  // The length counts the CRC place only when there are data: three bytes with the CRC give 4, no
  // bytes give 0 either way.
  image.Ifr3Length(buffer) =
      static_cast<uint8_t>(bytes.empty() ? 0 : bytes.size() + (image.Ifr3IncludesCrc() ? 1 : 0));
  update.SetText(kIfr3LengthEdit[buffer], std::to_string(image.Ifr3Length(buffer)));
  return update;
}

UiUpdate J1850Console::OnIfr3CrcClicked(bool checked) {
  // Both length registers follow the tick at once: each keeps its data bytes and counts the CRC
  // place only while the tick is set. Ten data bytes leave no place for the CRC: the tenth goes.
  size_t counts[2] = {image.Ifr3DataCount(0), image.Ifr3DataCount(1)};
  // The data counts above were read before the CRC bit changes.
  if (checked) {
    image.jcon0 = static_cast<uint8_t>(image.jcon0 | kJcon0Ifr3IncludesCrc);
  } else {
    image.jcon0 = static_cast<uint8_t>(image.jcon0 & ~kJcon0Ifr3IncludesCrc);
  }
  UiUpdate update;
  for (int buffer = 0; buffer < 2; ++buffer) {
    size_t count = counts[buffer];
    // With ten data bytes and the tick set, the count drops to 9, byte 9 is cleared and the length
    // becomes 10.
    if (checked && count > kJ1850Ifr3Size - 1) {
      count = kJ1850Ifr3Size - 1;
      image.Ifr3(buffer)[count] = 0;
    }
    image.Ifr3Length(buffer) = static_cast<uint8_t>(count == 0 ? 0 : count + (checked ? 1 : 0));
    update.Append(ShowIfr3(buffer));
  }
  return update;
}

UiUpdate J1850Console::OnYzzSelection(int id, int index) {
  // Each row's four combos edit one field of its entry.
  const struct {
    const int* ids;
    int items;
    uint8_t IfrControl::*field;
  } kFields[] = {{kYzzIfrt, 4, &IfrControl::ifrt},
                 {kYzzNb, 2, &IfrControl::nb},
                 {kYzzIdsel, 8, &IfrControl::idsel},
                 {kYzzIfr3sel, 2, &IfrControl::ifr3sel}};
  // Only the first column that holds the id is edited; an index outside the combo's item count
  // leaves the entry unchanged.
  for (const auto& f : kFields) {
    const int k = YzzEntry(f.ids, id);
    // The id is not in this column; the next one is tried.
    if (k < 0) continue;
    if (index >= 0 && index < f.items) {
      IfrControl c = IfrControl::Decode(image.yzzcon[k]);
      c.*f.field = static_cast<uint8_t>(index);
      image.yzzcon[k] = c.Encode(image.yzzcon[k]);
    }
    break;
  }
  return UiUpdate();
}

UiUpdate J1850Console::OnFilterAdd() {
  UiUpdate update;
  if (!HasHexDigit(filterValueText)) {
    return update.Box(texts::kFilterEmpty, texts::kFilterEmptyCaption);
  }
  // Only the low byte of the typed value is used as the filter value.
  const uint8_t value = static_cast<uint8_t>(HexFieldValue(filterValueText) & 0xFF);
  // Clamped so the bit and the duplicate text are always looked up with a kind 0 to 2.
  const int kind = std::clamp(filterKind, 0, 2);
  const uint8_t bit = J1850FilterBit(kind);
  // A duplicate is checked per kind; the same value may sit in another kind's list.
  if (image.hdfilter[value] & bit) return update.Box(texts::kFilterDuplicate[kind]);
  image.hdfilter[value] = static_cast<uint8_t>(image.hdfilter[value] | bit);
  ViewsChanged(true);
  return update;
}

UiUpdate J1850Console::OnFilterRemove(const std::array<std::vector<uint8_t>, 3>& selected) {
  UiUpdate update;
  // Only the first list, in kind order, that has a selection is handled per click.
  for (int kind = 0; kind < 3; ++kind) {
    if (selected[kind].empty()) continue;
    const uint8_t bit = J1850FilterBit(kind);
    for (uint8_t value : selected[kind]) image.hdfilter[value] = static_cast<uint8_t>(image.hdfilter[value] & ~bit);
    ViewsChanged(true);
    return update;
  }
  return update.Box(texts::kSelectItems, texts::kSelectItemsCaption);
}

UiUpdate J1850Console::OnIfrAddModify() {
  UiUpdate update;
  if (!HasHexDigit(ifrIdText)) return update.Box(texts::kIfrIdEmpty, texts::kIfrIdEmptyCaption);
  // Any IFR combo without a valid selection refuses the entry.
  if (std::any_of(ifrChoice.begin(), ifrChoice.end(), [](int c) { return c < 0; })) {
    return update.Box(texts::kIfrWrongType, texts::kIfrWrongTypeCaption);
  }
  const uint8_t id = static_cast<uint8_t>(HexFieldValue(ifrIdText) & 0xFF);
  const IfrControl c{static_cast<uint8_t>(ifrChoice[0]), static_cast<uint8_t>(ifrChoice[1]),
                     static_cast<uint8_t>(ifrChoice[2]), static_cast<uint8_t>(ifrChoice[3])};
  // A new entry must ask for an IFR; an entry already there may be modified to none (removed).
  if (!image.IdIfrPresent(id) && c.ifrt == 0) {
    return update.Box(texts::kIfrTypeZero, texts::kIfrTypeZeroCaption);
  }
  // Adding and modifying are the same write: the ID's control byte is set from the four choices.
  image.idifrcon[id] = c.Encode(image.idifrcon[id]);
  ViewsChanged(true);
  return update;
}

UiUpdate J1850Console::OnIfrRemove(const std::vector<uint8_t>& selected) {
  UiUpdate update;
  if (selected.empty()) return update.Box(texts::kSelectItems, texts::kSelectItemsCaption);
  // A zero control byte removes the ID from the IFR list.
  for (uint8_t id : selected) image.idifrcon[id] = 0;
  ViewsChanged(true);
  return update;
}

UiUpdate J1850Console::OnLoadSetting(int setting) {
  LoadDefaultSettings(setting);
  // Every control is redrawn because the setting replaced the whole image.
  return UpdateControls();
}

// ---- Control events -------------------------------------------------------------------------

UiUpdate J1850Console::OnOwnTextChanged(int id, const std::string& text) {
  switch (id) {
    case kId:
      // The ID edit writes the first header byte at once; ShowFrame(false) updates the rest
      // without rewriting the edit being typed in.
      frame[kFrameOffset] = static_cast<uint8_t>(HexFieldValue(text) & 0xFF);
      return ShowFrame(false);
    case kTarget:
    case kSource:
      // Target and source are stored only with a three-byte header; otherwise the typed text is
      // dropped.
      if (HeaderLength() == 3) {
        frame[kFrameOffset + (id == kTarget ? 1 : 2)] = static_cast<uint8_t>(HexFieldValue(text) & 0xFF);
      }
      return UiUpdate();
    case kData:
      return OnDataText(text);
    case kIdbuff:
      return OnIdbuffText(text);
    case kIfr3B0:
      return OnIfr3Text(0, text);
    case kIfr3B1:
      return OnIfr3Text(1, text);
    case kFilterValue:
      filterValueText = text;
      return UiUpdate();
    case kIfrId:
      ifrIdText = text;
      return UiUpdate();
    case kKeepWakeData:
      keepWakeText = text;
      return UiUpdate();
    case kKeepWakePeriod:
      // The period is only stored here; the minimum is enforced when the field loses focus.
      keepWakePeriodMs = PeriodFieldValue(text);
      return UiUpdate();
    default:
      return UiUpdate();
  }
}

UiUpdate J1850Console::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  switch (id) {
    case kData:
      return ShowFrame(true);
    case kIdbuff:
      return update.SetText(kIdbuff, Array8Text(image.idbuff));
    case kIfr3B0:
      return ShowIfr3(0);
    case kIfr3B1:
      return ShowIfr3(1);
    case kKeepWakePeriod:
      if (keepWakePeriodMs <= 0) return update;  // no period: refused when the keep-wake starts
      // A period below 100 ms is raised to the minimum, with the minimum's note.
      return RaiseToMinimumPeriod(kKeepWakePeriod, keepWakePeriodMs, kKeepWakeMinPeriodMs, texts::kKeepWakeMinimum);
    default:
      return update;
  }
}

UiUpdate J1850Console::OnOwnClicked(int id, bool checked) {
  switch (id) {
    case kOneByteHeader:
      // Both header radios report clicks; only the one becoming checked changes the mode.
      return checked ? SetOneByteMode(true) : UiUpdate();
    case kConsolidatedHeader:
      return checked ? SetOneByteMode(false) : UiUpdate();
    case kIfr3IncludeCrc:
      return OnIfr3CrcClicked(checked);
    case kFilterPhysical:
    case kFilterFunctional:
    case kFilterHeaderId:
      // The radio's position in kFilterRadios is its filter kind.
      if (checked) filterKind = static_cast<int>(std::find(std::begin(kFilterRadios), std::end(kFilterRadios), id) -
                                                 std::begin(kFilterRadios));
      return UiUpdate();
    default:
      return UiUpdate();
  }
}

UiUpdate J1850Console::OnOwnSelectionChanged(int id, int index) {
  // The IFR editor's combos, in the order of ifrChoice, with their item counts.
  const int kChoiceIds[4] = {kIfrType, kIfrIdsel, kIfrIfr3sel, kIfrNb};
  const int kChoiceItems[4] = {4, 8, 2, 2};
  for (size_t i = 0; i < 4; ++i) {
    if (kChoiceIds[i] == id) {
      // An out-of-range index is kept as -1, which OnIfrAddModify then refuses.
      ifrChoice[i] = index >= 0 && index < kChoiceItems[i] ? index : -1;
      return UiUpdate();
    }
  }
  // Ids that are not the IFR editor's combos go to the YZZCON columns.
  return OnYzzSelection(id, index);
}

// ---- Buttons ------------------------------------------------------------------------------

UiUpdate J1850Console::OnButton(int id) {
  switch (id) {
    case kSend:
      return OnBnClickedSendFrame();
    case kKeepWake:
      return OnBnClickedStartWakeMsg();
    case kReceiveAll:
      return OnLoadSetting(kJ1850ReceiveAll);
    case kObd2Default:
      return OnLoadSetting(kJ1850Obd2Default);
    case kFilterAdd:
      return OnFilterAdd();
    case kIfrAddModify:
      return OnIfrAddModify();
    default:
      return UiUpdate();
  }
}

UiUpdate J1850Console::OnBnClickedSendFrame() {
  UiUpdate update;
  // MayQueue fills the update, such as the not-connected box, when nothing may be queued.
  if (!MayQueue(update, texts::kNotConnectedCaption)) return update;
  QueueJ1850Frame(frame);  // nothing while a packet still waits
  return update;
}

UiUpdate J1850Console::OnBnClickedStartWakeMsg() {
  UiUpdate update;
  // A second click while armed stops the timer and restores the start text.
  if (keepWake_.Armed()) {
    keepWake_.Stop();
    return update.SetText(kKeepWake, texts::kKeepWakeStart);
  }
  // The button is only enabled while a worker runs; a timer never runs without one.
  if (!g_ProtocolRunning.load()) return update;
  // A period of 0, from an empty or zero field, cannot arm the timer.
  if (keepWakePeriodMs <= 0) return update.Box(texts::kKeepWakeNoPeriod);
  keepWake_.Arm(keepWakePeriodMs);
  return update.SetText(kKeepWake, texts::kKeepWakeStop);
}

UiUpdate J1850Console::OnTimersStopped() {
  UiUpdate update;
  // The button stays disabled until the next Start enables it.
  update.SetText(kKeepWake, texts::kKeepWakeReset).Enable(kKeepWake, false);
  return update;
}

const char* J1850Console::NotConnectedCaption() const { return texts::kNotConnectedCaption; }

MessageBoxCall J1850Console::DownloadError() const {
  return {texts::kDownloadError, texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
}

}  // namespace vq
