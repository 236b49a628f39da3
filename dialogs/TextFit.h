// dialogs/TextFit.h: the dialogs are placed in dialog units of the template's font, whose text
// widths ours do not share. After a dialog is built, this widens every control whose text would
// be clipped, moves what stood to its right along, and makes room above group titles.
#pragma once

class QWidget;

// For the direct children of pDialog: labels, push buttons, radio buttons, check boxes, combo
// boxes and group titles get the width their text needs in their own font (centred labels grow
// on both sides, others to the right); controls to the right of a widened one on the same row
// move right as far as needed, a group box moving with the controls inside it, and a group box
// grows to keep its controls inside. A group box whose title would overlap a control placed in
// it starts higher. Finally a fixed-size dialog grows to hold every control. Empty labels and
// labels that wrap are left alone.
void FitTextsToFont(QWidget* pDialog);
