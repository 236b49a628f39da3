// app/CStatusPanes.h: the status bar's value panes as the view fills them: the design's width,
// height, sizes and ratio, each with its other form as tooltip, the summary of numbers people
// read, the zoom and the pointer readout. The texts come from CStatusText; this only routes.
#pragma once

class CCommandRouter;
class COndrelView;

class CStatusPanes {
 public:
  explicit CStatusPanes(const COndrelView& view) : m_view(view) {}

  // Registers the panes' update handlers at the view's place in the routing.
  void Register(CCommandRouter& router);

 private:
  const COndrelView& m_view;
};
