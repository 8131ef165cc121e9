#include <gtest/gtest.h>

#include "platform/UiServices.h"
#include "support/UiRecorder.h"

namespace {

// Tests ScopedUiRecorder, which swaps in recording UI services and restores the previous ones on
// exit; message boxes answer from a queue and then with the default button.
TEST(UiRecorder, AnswersFromItsQueueThenWithTheDefaultButton) {
  UiServices* before = &Ui();
  {
    ScopedUiRecorder ui;
    EXPECT_EQ(&Ui(), &ui.get());
    ui->QueueResult(IDNO);
    EXPECT_EQ(ShowMessage(L"first", MB_YESNO), IDNO);
    // The single queued result went to the first call, so the default button answers here:
    // MB_DEFBUTTON2 selects the second, No.
    EXPECT_EQ(ShowMessage(L"second", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(ShowMessage(L"third", MB_OKCANCEL), IDOK);
    ui->QueueChecked(true);
    bool checked = false;
    EXPECT_EQ(Ui().MessageBoxWithCheckBox(L"box", true, checked), IDOK);
    EXPECT_TRUE(checked);

    ASSERT_EQ(ui->messages().size(), 4u);
    EXPECT_EQ(ui->texts(), (std::vector<std::wstring>{L"first", L"second", L"third", L"box"}));
    EXPECT_EQ(ui->messages()[0].type, unsigned(MB_YESNO));
    EXPECT_TRUE(ui->messages()[3].withCheckBox);
  }
  EXPECT_EQ(&Ui(), before);  // the previous services are back
}

TEST(UiRecorder, ProgressWindowsRecordAndCancelWhenTold) {
  ScopedUiRecorder ui;
  // The first PumpMessages leaves the window uncancelled; the second cancels it.
  ui->CancelProgressAfter(2);
  {
    std::unique_ptr<IProgressWindow> p = Ui().CreateProgress(L"Progress", false);
    p->SetRange(0, 10, 2);
    p->SetText(L"reading");
    p->SetPos(3);
    p->StepIt();
    p->PumpMessages(true);
    EXPECT_FALSE(p->IsCancelled());
    p->PumpMessages(true);
    EXPECT_TRUE(p->IsCancelled());
  }
  ASSERT_EQ(ui->progresses().size(), 1u);
  const auto& rec = *ui->progresses()[0];
  EXPECT_TRUE(rec.destroyed);
  EXPECT_EQ(rec.texts, std::vector<std::wstring>{L"reading"});
  // SetPos(3) records 3, then StepIt adds the step of 2 from SetRange, recording 5.
  EXPECT_EQ(rec.positions, (std::vector<int>{3, 5}));

  // A window whose Cancel is disabled never reports cancelled.
  std::unique_ptr<IProgressWindow> q = Ui().CreateProgress(L"Progress", true);
  for (int i = 0; i < 5; ++i) q->PumpMessages(true);
  EXPECT_FALSE(q->IsCancelled());
}

}  // namespace
