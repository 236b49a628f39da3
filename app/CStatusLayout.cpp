// app/CStatusLayout.cpp: giving way, group by group.
#include "app/CStatusLayout.h"

#include <algorithm>
#include <map>

std::vector<int> CStatusLayout::Widths(const std::vector<PANE>& panes, int nAvailable,
                                       int nSpacing) {
  std::vector<int> widths(panes.size());
  int nTotal = 0;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    widths[i] = panes[i].nWidth;
    nTotal += panes[i].nWidth + (i > 0 ? nSpacing : 0);
  }
  // Groups by importance, the lowest first; equal importance: the one further right first.
  std::map<std::pair<int, int>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < panes.size(); ++i)
    groups[{panes[i].nPriority, -panes[i].nGroup}].push_back(i);
  std::size_t nLeft = groups.size();
  for (const auto& [key, members] : groups) {
    if (nTotal <= nAvailable) break;
    --nLeft;
    // Elide first: each pane down to its minimum, as far as the excess asks.
    for (std::size_t i : members) {
      const int nExcess = nTotal - nAvailable;
      const int nCut = std::min(nExcess, widths[i] - panes[i].nMinWidth);
      if (nCut > 0) {
        widths[i] -= nCut;
        nTotal -= nCut;
      }
    }
    if (nTotal <= nAvailable || nLeft == 0) continue;
    for (std::size_t i : members) {
      nTotal -= widths[i] + nSpacing;
      widths[i] = 0;
    }
  }
  return widths;
}
