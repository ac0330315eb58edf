// The emulated bus as the program finds it: every node the board emulates, each chosen by the start
// packet of the console that talks to it. The drop-in library gives it to its board
// (ResetBoards(MakeDefaultPeer)); a test that runs a console against the whole bus does the same.
#pragma once

#include <memory>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// ModePeers with one rule per emulated node; the K-line ECU serves every other start.
std::shared_ptr<BusPeer> MakeDefaultPeer();

}  // namespace vq::emu
