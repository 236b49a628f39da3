// app/CPeerCommands.h: View > Compare With: the view's Compare puts the same image as JPEG, WebP
// or JPEG 2000, at the size of the .let file, against the reconstruction; the Error Map can show
// that format's error. Each format's file is searched on a worker thread with progress and
// Cancel (compare/CPeerComparison) and kept, in CFormatPeers, while the reconstruction stays.
#pragma once

#include "app/CFormatPeers.h"
#include "platform/Types.h"

class CCmdUI;
class CCommandRouter;
class COndrelView;

class CPeerCommands {
 public:
  explicit CPeerCommands(COndrelView& view) : m_view(view) {}

  // Registers the Compare With commands at the view's place in the routing.
  void Register(CCommandRouter& router);

  // The files found, brought in step with the document: what the view draws and labels.
  CFormatPeers& Peers() const;

  // Puts nID's format (ID_VIEW_AGAINST_*) against the reconstruction, searching its file first
  // when there is none yet. Cancelled or failed (with a message), nothing changes.
  void OnAgainst(UINT nID);
  void OnErrorOfOther();

 private:
  void OnUpdateAgainst(UINT nID, CCmdUI* pCmdUI);
  void OnUpdateErrorOfOther(CCmdUI* pCmdUI);

  COndrelView& m_view;
  // Brought in step with the document whenever it is asked, also from const readers.
  mutable CFormatPeers m_peers;
};
