/*
 * Modal device choice for Connect. It lists one entry per device UsbGetDeviceCount reports and
 * writes the selected index into g_DeviceNumber on each change, so the value stands whether the
 * dialog is accepted or not.
 */
#include "app/qt/select_device.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/qt/form.h"
#include "device/usb_link.h"

namespace vq {

CSelectDeive::CSelectDeive(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("165"));
  setWindowTitle(QStringLiteral("Please Select Device Number"));

  combo_ = new QComboBox;
  combo_->setObjectName(QStringLiteral("1026"));
  const uint32_t count = UsbGetDeviceCount();
  for (uint32_t i = 0; i < count; ++i) {
    combo_->addItem(QStringLiteral("VQ2640 USB Device %1").arg(i));
  }
  // With no device the combo box has no current entry.
  combo_->setCurrentIndex(count > 0 ? 0 : -1);
  // Matches the preselected first entry. The change signal is connected only afterwards, so this
  // initial selection does not reach the slot.
  g_DeviceNumber.store(0);
  connect(combo_, &QComboBox::currentIndexChanged, this, &CSelectDeive::OnCbnSelchangeDevice);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("SeLect Device Num :")), 0, 0);
  layout->addWidget(combo_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  NameFieldsByLabels(this);  // the choice is announced by its label
}

void CSelectDeive::OnCbnSelchangeDevice(int index) {
  // An index of -1 (no entry selected) leaves the device number unchanged.
  if (index >= 0) g_DeviceNumber.store(static_cast<uint16_t>(index));
}

}  // namespace vq
