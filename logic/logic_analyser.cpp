/*
 * Holds the logic console's choices (baud, data format, time scale), its capture buffer, and the
 * decoding and picture built from it. Choice changes go through Recompute or Invalidate. Picture()
 * rebuilds only when invalid or when the stamp count moved, first bringing the timeline and
 * decoder up to that count. Run starts a capture worker; OnTimer polls the count and reaps the
 * worker once it ends. Save and load are refused while a capture runs.
 */
#include "logic/logic_analyser.h"

#include <algorithm>

#include "app/console_table.h"
#include "device/worker.h"
#include "logic/logic_capture.h"
#include "platform/message_box.h"

namespace vq {

LogicAnalyser::LogicAnalyser() { ResetChoices(); }

void LogicAnalyser::ResetChoices() {
  baudIndex_ = kLogicDefaultBaudIndex;
  dataFormat_ = kLogicNoParity;
  timeScaleIndex_ = kLogicDefaultTimeScaleIndex;
  firstIndex_ = 0;
  scrollPosition_ = 0;
  // A negative maximum means the scroll range has not been computed yet; ScrollTo computes it on
  // first use.
  scrollMaximum_ = -1;
  Recompute();
}

UiUpdate LogicAnalyser::OnClicked(int id, bool checked) {
  // Each format's radio id is compared, and only a checked notification selects that format, so an
  // unchecking one changes nothing.
  for (int format = 0; format < kLogicModeCount; ++format) {
    if (id == logic_ids::kDataFormatRadios[format] && checked) SetDataFormat(format);
  }
  return UiUpdate();
}

UiUpdate LogicAnalyser::OnSelectionChanged(int id, int index) {
  if (id == logic_ids::kBaud) SetBaudIndex(index);
  if (id == logic_ids::kTimeScale) SetTimeScaleIndex(index);
  return UiUpdate();
}

UiUpdate LogicAnalyser::ShowChoices() const {
  UiUpdate update;
  update.Select(logic_ids::kBaud, baudIndex_);
  update.Select(logic_ids::kTimeScale, timeScaleIndex_);
  update.Check(logic_ids::kDataFormatRadios[dataFormat_], true);
  return update;
}

void LogicAnalyser::Recompute() {
  // Timing depends on baud and format only. The time scale does not enter it, which is why
  // SetTimeScaleIndex skips Recompute.
  timing_ = MakeLogicTiming(kLogicBaudRates[baudIndex_], dataFormat_);
  Invalidate();
}

void LogicAnalyser::SetBaudIndex(int index) {
  if (index < 0 || index >= kLogicBaudCount) return;
  baudIndex_ = index;
  Recompute();
}

void LogicAnalyser::SetDataFormat(int format) {
  if (format < 0 || format >= kLogicModeCount) return;
  dataFormat_ = format;
  Recompute();
}

void LogicAnalyser::SetTimeScaleIndex(int index) {
  if (index < 0 || index >= kLogicTimeScaleCount) return;
  timeScaleIndex_ = index;
  // A new scale changes how many edges fit, so the view returns to the start and the scroll range
  // is recomputed on its next use.
  firstIndex_ = 0;
  scrollPosition_ = 0;
  scrollMaximum_ = -1;
  Invalidate();
}

void LogicAnalyser::SetViewSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  firstIndex_ = 0;
  scrollPosition_ = 0;
  scrollMaximum_ = -1;
  Invalidate();
}

const CaptureDecoder& LogicAnalyser::Decoder() {
  UpdateDecoding(capture_.Count());
  return decoder_;
}

void LogicAnalyser::UpdateDecoding(int count) {
  // One count for both: the worker may append meanwhile.
  timeline_.Update(capture_.Stamps(), count);
  decoder_.Update(capture_.Stamps(), count, timing_);
}

const WavePicture& LogicAnalyser::Picture() {
  const int count = capture_.Count();
  // The cache is keyed on validity and the stamp count, so a growing capture rebuilds the picture
  // whenever new stamps have arrived.
  if (pictureValid_ && count == pictureCount_) return picture_;
  UpdateDecoding(count);
  WaveParams params;
  params.firstIndex = firstIndex_;
  params.timeScale = TimeScale();
  params.timing = timing_;
  BuildWavePicture(count, timeline_, decoder_, params, MakeWaveGeometry(width_, height_), picture_);
  pictureValid_ = true;
  pictureCount_ = count;
  return picture_;
}

int LogicAnalyser::VisibleEdges() { return std::max(1, Picture().visibleEdges); }

int LogicAnalyser::ScrollMaximum() {
  // For example, 10,000 stamps with 400 visible edges give a maximum of 26.
  scrollMaximum_ = capture_.Count() / VisibleEdges() + 1;
  return scrollMaximum_;
}

void LogicAnalyser::ScrollTo(int position) {
  // The bar's own range, not one from the edges that fit where the view happens to be now: a
  // position always shows the same part of the capture, and the bar's end reaches its end.
  const int maximum = scrollMaximum_ < 0 ? ScrollMaximum() : scrollMaximum_;
  position = std::clamp(position, 0, maximum);
  scrollPosition_ = position;
  // With maximum 26 and 10,000 stamps, each position covers 370 edges (10000/27), so position 3
  // starts at edge 1110. Clearing the low bit keeps every start on an even, falling edge.
  const int64_t first =
      static_cast<int64_t>(position) * (capture_.Count() / (maximum + 1));
  firstIndex_ = static_cast<int>(first) & ~1;
  Invalidate();
}

void LogicAnalyser::RestartDecoding() {
  decoder_.Reset();
  timeline_.Reset();
  firstIndex_ = 0;
  scrollPosition_ = 0;
  scrollMaximum_ = -1;
  Invalidate();
}

bool LogicAnalyser::Capturing() const { return LogicCaptureRunning(); }

bool LogicAnalyser::Run(const std::function<void()>& runTimer) {
  if (Capturing()) return false;
  // Decoding and the shown counters are reset only after StartLogicCapture succeeds.
  if (!StartLogicCapture(capture_, runTimer)) return false;
  shownCount_ = 0;
  blinkShown_ = false;
  RestartDecoding();
  return true;
}

void LogicAnalyser::Stop(EventPump& pump) { StopLogicCapture(pump); }

LogicAnalyser::Tick LogicAnalyser::OnTimer() {
  Tick tick;
  const int count = capture_.Count();
  // Only a changed count repaints. The count text blinks by showing the number on every other
  // tick.
  if (count != shownCount_) {
    tick.repaint = true;
    shownCount_ = count;
    Invalidate();
  }
  blinkShown_ = !blinkShown_;
  tick.count = count;
  tick.countText = blinkShown_ ? std::to_string(count) : std::string();
  if (!Capturing()) {
    // The capture ended (Stop, a device error, a full buffer): join the worker that has ended.
    ReapFinishedWorker();
    // The count is read again after the join, so the final tick includes stamps the worker
    // appended after the first read.
    tick.count = capture_.Count();
    tick.countText = std::to_string(tick.count);
    tick.ended = true;
  }
  return tick;
}

bool LogicAnalyser::RefuseWhileCapturing() {
  if (!Capturing()) return false;
  ShowMessageBox(kStopDeviceFirstText, "Please Stop Device,then Exit ", kMbOk | kMbIconExclamation);
  return true;
}

bool LogicAnalyser::Save(KlgFileChooser& chooser) {
  if (RefuseWhileCapturing()) return false;
  std::string path;
  if (!chooser.ChooseSaveFile(path)) return false;
  return SaveTo(path);
}

bool LogicAnalyser::Load(KlgFileChooser& chooser) {
  if (RefuseWhileCapturing()) return false;
  std::string path;
  if (!chooser.ChooseOpenFile(path)) return false;
  return LoadFrom(path);
}

bool LogicAnalyser::SaveTo(const std::string& chosenPath) {
  if (RefuseWhileCapturing()) return false;
  KlgHeader header;
  header.count = capture_.Count();
  header.timeScaleIndex = timeScaleIndex_;
  header.baudIndex = baudIndex_;
  header.dataFormat = dataFormat_;
  if (SaveKlgFile(KlgFilePath(chosenPath), header, capture_.Stamps(), header.count) !=
      KlgResult::kOk) {
    ShowMessageBox(kKlgSaveErrorText);
    return false;
  }
  return true;
}

bool LogicAnalyser::LoadFrom(const std::string& path) {
  if (RefuseWhileCapturing()) return false;
  KlgFile file;
  switch (LoadKlgFile(path, file)) {
    case KlgResult::kOk:
      break;
    case KlgResult::kOpenFailed:
      ShowMessageBox(kKlgOpenFailedText);
      return false;
    default:
      ShowMessageBox(kKlgFormatErrorText);
      return false;
  }
  // Decoding is restarted explicitly below, because the decoder restarts by itself only on a
  // timing change or fewer stamps. A load with the same timing and as many stamps or more would
  // otherwise keep stale marks.
  capture_.Assign(file.stamps.data(), static_cast<int>(file.stamps.size()));
  shownCount_ = capture_.Count();
  timeScaleIndex_ = file.header.timeScaleIndex;
  baudIndex_ = file.header.baudIndex;
  dataFormat_ = file.header.dataFormat;
  Recompute();
  RestartDecoding();
  return true;
}

}  // namespace vq
