// app/CViewCommandRules.h: when the view's image commands (Compress, Save As, the four show
// modes and the zoom) are enabled and checked, from the document, the show mode and the zoom.
// GUI-free: the view's update handlers only pass on what this says.
#pragma once

#include "app/CZoom.h"
#include "platform/Types.h"

class COndrelDoc;

class CViewCommandRules {
 public:
  struct STATE {
    bool bEnable = false;
    int nCheck = -1;  // 1 checked, 0 unchecked, -1 a command without a check mark
  };

  // The state of command nID (ID_FILE_COMPRESS, ID_FILE_SAVE_AS, ID_VIEW_ORIGINAL ... _ERROR_MAP,
  // ID_VIEW_ZOOM_*) with the document in the show mode nShowMode (CShownImages::SHOW_*) at
  // zoom dZoom chosen by nMode. Any other id is disabled.
  static STATE Get(UINT nID, const COndrelDoc& doc, int nShowMode, double dZoom, CZoom::Mode nMode);
};
