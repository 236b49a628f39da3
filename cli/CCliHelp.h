// cli/CCliHelp.h: what `ondrel-cli --help` and `ondrel-cli COMMAND --help` print.
#pragma once

#include <string>

class CCliHelp {
 public:
  // The help of strCommand (compress, decompress, info, compare, psnr), or the tool's own for
  // an empty or unknown command.
  static std::string Text(const std::string& strCommand);
};
