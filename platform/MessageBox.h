// platform/MessageBox.h: the one channel through which user-facing text leaves the program.
// The desktop program binds it to a real dialog, the command-line tool to stderr, tests to a
// recorder that answers for the user.
#pragma once

#include <functional>
#include <string>

#include "Types.h"

// Button sets (low bits of the type) and icons, combinable with |.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Receives the text and the type, returns the button chosen.
using MessageHandler = std::function<int(const std::string& strText, UINT nType)>;

// Shows the text with the given buttons through the installed handler and returns the answer.
// The default handler writes the text to stderr and answers IDOK for MB_OK and MB_OKCANCEL,
// IDCANCEL for Yes/No/Cancel and IDNO for Yes/No: with nobody to ask, nothing is discarded.
int MessageBox(const std::string& strText, UINT nType = MB_OK);

// The answer when nobody can be asked: IDOK for MB_OK and MB_OKCANCEL, IDCANCEL for
// Yes/No/Cancel, IDNO for Yes/No, so that nothing is discarded.
int UnattendedAnswer(UINT nType);

// Installs a handler (an empty one restores the default) and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);
