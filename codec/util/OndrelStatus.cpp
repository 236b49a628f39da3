// codec/util/OndrelStatus.cpp: the words of every status, one table for the codec, the command
// line and the library alike.
#include <iterator>

#include "ondrel/ondrel_status.h"

namespace {

// Indexed by the status value; the order follows the enumeration.
constexpr const char* kTexts[] = {
    "success",
    "invalid argument",
    "out of memory",
    "not a .let file",
    "damaged .let header",
    "truncated file",
    "damaged data",
    "unexpected data after the end of the file",
    "image too large",
    "unsupported image or option",
    "cannot read the file",
    "cannot write the file",
    "cancelled",
    "the target cannot be reached",
    "output buffer too small",
};

}  // namespace

extern "C" const char* ondrel_status_text(int status) {
  if (status < 0 || status >= static_cast<int>(std::size(kTexts))) return "unknown status";
  return kTexts[status];
}
