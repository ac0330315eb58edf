// The emulated board opened for a benchmark: board 0 at zero latency, with no packet log (millions
// of packets would only fill it) and no node on the bus.
#pragma once

#include "device/usb_link.h"
#include "usb/emulated/emulated_board.h"

namespace vq::bench {

class EmulatedLink {
 public:
  EmulatedLink() {
    emu::ResetBoards();
    emu::SetLatencyMs(0);
    emu::Board().SetPacketLogging(false);
    emu::Board().SetPeer(nullptr);
    BindUsbEntryPoints(emu::EntryPoints());
    g_DeviceNumber = 0;
    ok_ = OpenUsbDevice() == 1;
  }
  ~EmulatedLink() {
    CloseUsbDevice();
    emu::ResetBoards();
  }
  EmulatedLink(const EmulatedLink&) = delete;
  EmulatedLink& operator=(const EmulatedLink&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace vq::bench
