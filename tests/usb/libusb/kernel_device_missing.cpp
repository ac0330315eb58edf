// Stands in for the tests against an emulated kernel USB device when the build found no umockdev:
// they are reported as skipped, never as passed.
#include <gtest/gtest.h>

TEST(KernelDeviceTest, NeedsUmockdev) {
  GTEST_SKIP() << "umockdev is not installed (apt-get install umockdev libumockdev-dev): the "
                  "real-board library was not tested against an emulated kernel USB device";
}
