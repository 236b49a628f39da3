// dialogs/CKeepControls.h: the options dialog's "Keep Infomation" group: for the grey (or
// brightness) channel and the two colour channels an edit box and a slider holding the kept
// share in tenths of a percent, 1 ... 1000, the scale under the sliders, and the reading of the
// edit boxes with the dialog's range messages.
#pragma once

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

class CKeepControls {
 public:
  static constexpr int kKeepMin = 1;
  static constexpr int kKeepMax = 1000;

  // Creates the group's controls on pDialog at the template's places.
  explicit CKeepControls(QWidget* pDialog);

  // Slider ranges, ticks and page steps, set when the dialog is initialised.
  void InitSliders();
  // A greyscale image has one row: the colour rows are hidden.
  void HideColourRows();

  // Shows the values (index 0 grey, 1 and 2 colour) in the edit boxes, in the template's
  // binding order; an unchanged text is not rewritten, so a box being typed in keeps its caret.
  void ShowValues(const std::array<int, 3>& values);
  // Reads the edit boxes in the binding order into values, stopping at the first that holds no
  // integer or one outside kKeepMin ... kKeepMax: that box takes the focus with its text
  // selected, its message is shown and its row (0 ... 2) returned; the rows read before it keep
  // their new values. -1 when all were read.
  int ReadValues(std::array<int, 3>& values) const;

  // Called when a slider moved, with its row (also when the program moved it).
  std::function<void(int)> m_onSlider;
  // Called when an edit box's text changed, with its row.
  std::function<void(int)> m_onEdit;

  std::array<QLineEdit*, 3> m_edits{};  // IDC_EDIT_KEEP0 ... 2, 1083 ... 1085
  std::array<QSlider*, 3> m_sliders{};  // IDC_SLIDER_KEEP0 ... 2, 1009 ... 1011
  QLabel* m_staticSpace1 = nullptr;     // IDC_COLOR_SPACE1, 1060
  QLabel* m_staticSpace2 = nullptr;     // IDC_COLOR_SPACE2, 1061
};
