// app/AppSettings.h: what the program remembers between runs besides the recent-file list, in
// the same settings store ("Ondrel"): the main window's size, position and bars, the folder
// last used in an Open or Save dialog, and the pixel limit of the images it opens.
#pragma once

#include <string>

#include "image/ImageTypes.h"

class CMainFrame;

class CAppSettings {
 public:
  // The folder of the last file chosen in an Open or Save dialog; "" before the first, or when
  // that folder no longer exists.
  static std::string GetLastFolder();
  // Remembers the folder holding strPath (a file chosen in a dialog).
  static void SetLastFolderFromPath(const std::string& strPath);

  // The bounds images are opened within: MaxPixels under [Settings] in the settings file, where
  // set to a number from 1 up, raises or lowers the default pixel limit; a refusal over it says
  // where.
  static CImageLimits GetImageLimits();

  // Stores the frame's geometry, toolbar position and the two bars' visibility.
  static void SaveWindowState(const CMainFrame& frame);
  // Puts back what SaveWindowState stored, before the frame is shown; a window placed off every
  // screen is brought back by the platform. Nothing happens at the first start.
  static void RestoreWindowState(CMainFrame& frame);
};
