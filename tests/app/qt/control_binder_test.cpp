// The binder's guard: an update naming a control the window does not have is found.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "tests/support/qt_app.h"

namespace vq {
namespace {

class NoEvents : public ControlEventSink {
 public:
  UiUpdate OnTextChanged(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int, bool) override { return UiUpdate(); }
  UiUpdate OnSelectionChanged(int, int) override { return UiUpdate(); }
};

TEST(ControlBinder, UnresolvedIdsNamesEveryStrayNumberOnce) {
  EnsureQApplication();
  QWidget root;
  Numbered(new QLineEdit(&root), 5);
  Numbered(new QLabel(&root), 6);
  NoEvents sink;
  ControlBinder binder(&root, sink);

  UiUpdate fine;
  fine.SetText(5, "12").SetText(6, "x").Enable(5, false);
  EXPECT_TRUE(binder.UnresolvedIds(fine).empty());

  UiUpdate stray;
  stray.SetText(5, "1").Enable(7, true).Check(8, true).Select(7, 1).SetText(9, "?");
  EXPECT_EQ(binder.UnresolvedIds(stray), (std::vector<int>{9, 7, 8}));
}

}  // namespace
}  // namespace vq
