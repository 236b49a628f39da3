// platform/EscapeControls.h: file names (and other text from outside) made safe to show in a
// message: on a terminal a name could otherwise start a new line that looks like another
// message, move the cursor or send the terminal a command; in a message box, turn the text
// around or break it.
#pragma once

#include <string>

// The text with every control character (C0, DEL, C1), every Unicode line or paragraph
// separator and direction override, and every byte that is not part of valid UTF-8 shown as an
// escape: \n, \r, \t, \xHH for a byte, \u{HHHH} for a character. Everything else, letters of
// every script included, stays as it is.
std::string EscapeControls(const std::string& strText);
