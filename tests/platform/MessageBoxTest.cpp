// tests/platform/MessageBoxTest.cpp: the message channel's default answers and its replaceable
// handler.
#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"
#include "support/MessageRecorder.h"

namespace {

TEST(MessageBox, DefaultHandlerWritesTheTextAndAnswersSafely) {
  struct Case {
    UINT nType;
    int nAnswer;
  };
  // With nobody to ask, a question never takes the answer that discards something.
  for (Case c : {Case{MB_OK, IDOK}, Case{MB_OK | MB_ICONERROR, IDOK}, Case{MB_OKCANCEL, IDOK},
                 Case{MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL}, Case{MB_YESNO, IDNO}}) {
    testing::internal::CaptureStderr();
    int nAnswer = MessageBox("Load file a.bmp fails", c.nType);
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nAnswer, c.nAnswer) << "type " << c.nType;
    EXPECT_EQ(strErr, "Load file a.bmp fails\n");
  }
}

TEST(MessageBox, InstalledHandlerAnswersAndCanBeRemoved) {
  {
    MessageRecorder recorder;
    recorder.Answer(IDNO);
    EXPECT_EQ(MessageBox("Save changes?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox("Done"), IDOK);
    ASSERT_EQ(recorder.Entries().size(), 2u);
    EXPECT_EQ(recorder.Entries()[0].strText, "Save changes?");
    EXPECT_EQ(recorder.Entries()[0].nType, MB_YESNOCANCEL);
    {
      MessageRecorder inner;  // the innermost handler wins, the outer one comes back after it
      MessageBox("inner");
      EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner"});
    }
    MessageBox("outer");
    EXPECT_EQ(recorder.Texts().back(), "outer");
  }
  MessageHandler previous = SetMessageHandler([](const std::string&, UINT) { return IDYES; });
  EXPECT_FALSE(previous);  // the default is in place again after the recorders
  EXPECT_EQ(MessageBox("?", MB_YESNO), IDYES);
  SetMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox("?", MB_YESNO), IDNO);
  testing::internal::GetCapturedStderr();
}

}  // namespace
