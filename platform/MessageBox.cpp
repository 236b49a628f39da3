// platform/MessageBox.cpp: the replaceable message channel and its stderr default.
#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

int WriteToStderr(const std::string& strText, UINT nType) {
  std::fprintf(stderr, "%s\n", strText.c_str());
  switch (nType & MB_TYPEMASK) {
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return (nType & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    default:
      return IDOK;
  }
}

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

}  // namespace

int MessageBox(const std::string& strText, UINT nType) {
  const MessageHandler& handler = Handler();
  return handler ? handler(strText, nType) : WriteToStderr(strText, nType);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
