// The program's frame window with the real-board library (build/libmpusbapi.so) loaded, connecting
// to a board in an emulated kernel: the USB device's bulk pipes are answered by the emulated
// board's firmware model, so Connect runs count, choice, open, claim and the identity exchange
// through libusb and usbdevfs and shows the identity in the title. Runs under umockdev-wrapper.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <memory>
#include <mutex>

#include "app/qt/main_frame.h"
#include "app/qt/select_device.h"
#include "tests/support/app_fixture.h"
#include "tests/usb/libusb/usb_testbed.h"

namespace vq::test {
namespace {

constexpr const char* kBoardId = "vid_04d8&pid_000c";
constexpr const char* kEndpoint = "\\MCHP_EP1";

// The bulk side of a board in the kernel, answered by emulated board 0: each OUT transfer is one
// packet written to it, and each reply it queues becomes one IN message.
class FirmwareOnTheBus {
 public:
  FirmwareOnTheBus() {
    const MpusbEntryPoints emu = emu::EntryPoints();
    write_ = emu.open(0, kBoardId, kEndpoint, MPUSB_DIRECTION_WRITE, 0);
    read_ = emu.open(0, kBoardId, kEndpoint, MPUSB_DIRECTION_READ, 0);
  }
  ~FirmwareOnTheBus() {
    emu::EntryPoints().close(write_);
    emu::EntryPoints().close(read_);
  }

  std::vector<EmulatedUsbDevice::Bytes> Answer(const EmulatedUsbDevice::Bytes& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const MpusbEntryPoints emu = emu::EntryPoints();
    uint32_t count = 0;
    if (out.empty() || emu.write(write_, out.data(), static_cast<uint32_t>(out.size()), &count,
                                 0) == 0) {
      return {};
    }
    std::vector<EmulatedUsbDevice::Bytes> replies;
    EmulatedUsbDevice::Bytes reply(268);
    if (emu.read(read_, reply.data(), static_cast<uint32_t>(reply.size()), &count, 0) != 0 &&
        count > 0) {
      reply.resize(count);
      replies.push_back(reply);
    }
    return replies;
  }

 private:
  std::mutex mutex_;
  void* write_;
  void* read_;
};

class FrameOnKernelDeviceTest : public AppQtTest {
 protected:
  void SetUp() override {
    std::string why;
    bed_ = UsbTestbed::Get(&why);
    if (bed_ == nullptr) GTEST_SKIP() << why;
    AppQtTest::SetUp();
    ASSERT_EQ(LoadUsbLibraryFrom(VQ_LIBUSB_MPUSBAPI_PATH), 1);
    firmware_ = std::make_shared<FirmwareOnTheBus>();
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
  }

  void TearDown() override {
    if (bed_ == nullptr) return;
    frame_.reset();
    AppQtTest::TearDown();
    FreeUsbLibrary();
    bed_->UnplugAll();
    firmware_.reset();
  }

  std::shared_ptr<EmulatedUsbDevice> PlugBoard(int port) {
    auto device = bed_->Plug(1, port);
    std::weak_ptr<FirmwareOnTheBus> firmware = firmware_;
    device->SetResponder([firmware](const EmulatedUsbDevice::Bytes& out) {
      const auto live = firmware.lock();
      return live != nullptr ? live->Answer(out) : std::vector<EmulatedUsbDevice::Bytes>{};
    });
    return device;
  }

  // Runs Connect and picks `choice` in the device choice once it shows.
  void Connect(int choice) {
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<CSelectDeive*>(QApplication::activeModalWidget())) {
        choices_ = dialog->Combo()->count();
        dialog->Combo()->setCurrentIndex(choice);
        dialog->accept();
      }
    });
    poll.start();
    frame_->Command("32771")->trigger();
    poll.stop();
  }

  UsbTestbed* bed_ = nullptr;
  std::shared_ptr<FirmwareOnTheBus> firmware_;
  std::unique_ptr<CMainFrame> frame_;
  int choices_ = 0;
};

TEST_F(FrameOnKernelDeviceTest, ConnectShowsTheIdentityReadThroughTheKernelDevice) {
  // No board on the bus yet.
  Connect(0);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Can not Find MCP USB device!"});
  EXPECT_EQ(frame_->windowTitle(), "RU2640Zede - None Device");
  boxes_->Clear();

  // Two boards: the second one in bus/port order answers.
  auto first = PlugBoard(2);
  auto second = PlugBoard(5);
  emu::Board(0).SetIdentity(0x4A, 0x03);
  emu::Board(0).SetRegister(0x31, 0x5A);
  Connect(1);
  EXPECT_EQ(choices_, 2);
  EXPECT_TRUE(boxes_->Texts().empty());
  EXPECT_EQ(frame_->windowTitle(),
            "RU2640Zede -- Device(1) Connected. VQ2640 ID: 0x4A VER: 0x03");
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  EXPECT_TRUE(second->Claimed());
  EXPECT_FALSE(first->Claimed());
  EXPECT_EQ(second->OutTransfers(), std::vector<EmulatedUsbDevice::Bytes>{{0x00}});
  EXPECT_EQ(second->InRequestLengths(), std::vector<int>{64});

  // A register read runs the same road.
  uint8_t value = 0;
  EXPECT_EQ(ReadRegister(0x31, value), 1);
  EXPECT_EQ(value, 0x5A);
  ASSERT_EQ(second->OutTransfers().size(), 2u);
  EXPECT_EQ(second->OutTransfers()[1], (EmulatedUsbDevice::Bytes{0x50, 0x31, 0x04, 0x00}));

  // DisConnenct lets the board go.
  frame_->Command("32772")->trigger();
  EXPECT_EQ(frame_->windowTitle(), "RU2640Zede - None Device");
  EXPECT_EQ(g_DeviceConnected.load(), 0);
  EXPECT_FALSE(second->Claimed());
}

TEST_F(FrameOnKernelDeviceTest, ABoardUnpluggedWhileConnectedFailsItsReadsCleanly) {
  auto board = PlugBoard(2);
  emu::Board(0).SetIdentity(0x26, 0x01);
  Connect(0);
  ASSERT_EQ(frame_->windowTitle(),
            "RU2640Zede -- Device(0) Connected. VQ2640 ID: 0x26 VER: 0x01");

  bed_->Unplug(board);
  uint8_t value = 0x77;
  EXPECT_EQ(ReadRegister(0x31, value), 0);
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device Write Error!"});

  // Disconnect, plug it back, connect again.
  frame_->Command("32772")->trigger();
  PlugBoard(3);
  boxes_->Clear();
  Connect(0);
  EXPECT_TRUE(boxes_->Texts().empty());
  EXPECT_EQ(frame_->windowTitle(),
            "RU2640Zede -- Device(0) Connected. VQ2640 ID: 0x26 VER: 0x01");
}

}  // namespace
}  // namespace vq::test
