// app/CStatusLayout.h: how the status bar's panes share a width that cannot hold them all: whole
// groups (a label with its value) give way in order of importance, and panes whose text can be
// shortened (elided) shrink before they go, so no pane is ever drawn over another. No Qt.
#pragma once

#include <vector>

class CStatusLayout {
 public:
  struct PANE {
    int nWidth = 0;     // what its text needs
    int nMinWidth = 0;  // below nWidth: the narrowest it may be elided to; nWidth: not elidable
    int nPriority = 0;  // the group's importance: the lowest gives way first
    int nGroup = 0;     // panes of one group show or go together
  };

  // The width of every pane (0: hidden) for nAvailable pixels with nSpacing between shown panes.
  // Groups are taken from the least important: an elidable one first shrinks toward its minimum,
  // then goes; the most important group is never hidden, only shrunk. Shown panes always fit in
  // nAvailable when the most important group's minimum does.
  static std::vector<int> Widths(const std::vector<PANE>& panes, int nAvailable, int nSpacing);
};
