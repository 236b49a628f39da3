// platform/MessageBox.cpp: the replaceable message channel and its stderr default.
#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

// Used whenever no handler is installed: prints the text with a newline, then answers as if nobody
// could be asked.
int WriteToStderr(const std::string& strText, UINT nType) {
  std::fprintf(stderr, "%s\n", strText.c_str());
  return UnattendedAnswer(nType);
}

// Starts empty, which MessageBox takes as the signal to write to stderr.
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

}  // namespace

int UnattendedAnswer(UINT nType) {
  // Only the button bits count, so MB_YESNO | MB_ICONQUESTION gives IDNO; MB_OK and MB_OKCANCEL
  // fall to IDOK.
  switch (nType & MB_TYPEMASK) {
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int MessageBox(const std::string& strText, UINT nType) {
  const MessageHandler& handler = Handler();
  return handler ? handler(strText, nType) : WriteToStderr(strText, nType);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  // Returning the old handler lets a caller put it back afterwards.
  return std::exchange(Handler(), std::move(handler));
}
