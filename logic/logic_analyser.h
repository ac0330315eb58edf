// What the logic analyser's dialog does, without a toolkit: the capture (Run, Stop, the 250 ms
// tick that shows the edge count and notices the capture's end), the baud, data-format and
// time-scale choices with the decoder's bit and frame times, the scroll position, the picture of
// the waveform, and .klg Save and Load. The dialog binds its controls to this object.
//
// Save and Load are refused while a capture runs (the worker appends to the buffer they read or
// replace). A load checks the whole header first: a refused file leaves everything as it was.
#pragma once

#include <functional>
#include <string>

#include "app/console_buttons.h"
#include "app/console_ui.h"
#include "logic/capture_buffer.h"
#include "logic/edge_decoder.h"
#include "logic/klg_file.h"
#include "logic/logic_timing.h"
#include "logic/wave_layout.h"
#include "platform/worker_thread.h"

namespace vq {

// The window's control numbers.
namespace logic_ids {
constexpr int kRun = 1266;
using console_buttons::kStop;
constexpr int kExit = 2;
constexpr int kSaveToFile = 1004;
constexpr int kLoadFromFile = 1005;
constexpr int kNoParity = 1008;  // the data-format radios, in format order
constexpr int kOddParity = 1009;
constexpr int kEvenParity = 1010;
constexpr int kLin = 1110;
constexpr int kBaud = 1026;
constexpr int kTimeScale = 1027;
constexpr int kTriggerCount = 1270;
constexpr int kScrollBar = 1273;
constexpr int kView = 7026;
constexpr int kDataFormatRadios[kLogicModeCount] = {kNoParity, kOddParity, kEvenParity, kLin};
}  // namespace logic_ids

// The file dialogs of Save and Load, replaced in tests. False when the user cancelled.
class KlgFileChooser {
 public:
  virtual ~KlgFileChooser() = default;
  virtual bool ChooseSaveFile(std::string& path) = 0;
  virtual bool ChooseOpenFile(std::string& path) = 0;
};

class LogicAnalyser : public ControlEventSink {
 public:
  LogicAnalyser();

  // ---- Control events: the baud and time-scale lists, the data-format radios -----------------
  UiUpdate OnTextChanged(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;
  // The lists and radios from the choices (a new opening, a load).
  UiUpdate ShowChoices() const;

  LogicCapture& Capture() { return capture_; }
  const LogicCapture& Capture() const { return capture_; }
  int Count() const { return capture_.Count(); }

  // ---- Choices -------------------------------------------------------------------------------
  // Back to the choices a freshly opened dialog shows: 50 us, 10400 baud, no parity.
  void ResetChoices();
  int BaudIndex() const { return baudIndex_; }
  int DataFormat() const { return dataFormat_; }
  int TimeScaleIndex() const { return timeScaleIndex_; }
  int TimeScale() const { return kLogicTimeScales[timeScaleIndex_]; }
  const LogicTiming& Timing() const { return timing_; }
  // Out-of-range values are ignored.
  void SetBaudIndex(int index);
  void SetDataFormat(int format);
  // Also brings the view back to the capture's start (the scroll bar's new range starts at 0).
  void SetTimeScaleIndex(int index);

  // ---- The view ------------------------------------------------------------------------------
  void SetViewSize(int width, int height);
  int FirstIndex() const { return firstIndex_; }
  // The scroll bar: range 0..ScrollMaximum(), page 1. The range is kept as given: positions map
  // on it until it is asked again (the edges that fit the lanes vary along the capture).
  int ScrollMaximum();
  int ScrollPosition() const { return scrollPosition_; }
  // Moves to a scroll position (clamped): the first edge shown is position x (count / (max + 1)),
  // rounded down to an even edge.
  void ScrollTo(int position);
  // The picture of the visible lanes, rebuilt only when something it shows has changed.
  const WavePicture& Picture();
  int VisibleEdges();
  // The decoder's steps over the whole capture (brought up to date).
  const CaptureDecoder& Decoder();

  // ---- Capture -------------------------------------------------------------------------------
  // Run: nothing while capturing; the plug-in box without a device; otherwise an empty buffer, the
  // view at its start, the worker, and `runTimer` (the window's 250 ms tick). True when the
  // capture started.
  bool Run(const std::function<void()>& runTimer = {});
  // Stop: ends the worker; nothing while no capture runs.
  void Stop(EventPump& pump = UiEventPump());
  bool Capturing() const;

  struct Tick {
    bool repaint = false;    // new stamps arrived
    bool ended = false;      // no capture runs: the timer stops and the status is refreshed
    std::string countText;   // the edge count, or "" on the dark half of the blink
    int count = 0;           // the edge count, on both halves (what a screen reader hears)
  };
  // One tick of the dialog's 250 ms timer.
  Tick OnTimer();

  // ---- Files ---------------------------------------------------------------------------------
  // Save to File / Load From File through the chooser, with their messages. True when a file was
  // written / loaded.
  bool Save(KlgFileChooser& chooser);
  bool Load(KlgFileChooser& chooser);
  bool SaveTo(const std::string& chosenPath);
  bool LoadFrom(const std::string& path);

 private:
  void Recompute();
  void UpdateDecoding(int count);
  void Invalidate() { pictureValid_ = false; }
  void RestartDecoding();
  bool RefuseWhileCapturing();

  LogicCapture capture_;
  CaptureDecoder decoder_;
  StampTimeline timeline_;
  WavePicture picture_;
  bool pictureValid_ = false;
  int pictureCount_ = -1;

  int baudIndex_ = kLogicDefaultBaudIndex;
  int dataFormat_ = kLogicNoParity;
  int timeScaleIndex_ = kLogicDefaultTimeScaleIndex;
  LogicTiming timing_;

  int width_ = 0;
  int height_ = 0;
  int firstIndex_ = 0;
  int scrollPosition_ = 0;
  int scrollMaximum_ = -1;  // the range last given to the scroll bar; -1: none yet
  int shownCount_ = 0;
  bool blinkShown_ = false;
};

}  // namespace vq
