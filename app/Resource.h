// app/Resource.h: the numbers of the program's commands, status panes, strings, menus, dialogs,
// cursors and controls. They key the resource table (res/Ondrel.json) and the command routing.
#pragma once

#include "platform/Types.h"

// Menus, accelerator table, toolbar, icon and document-template string.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_CONTEXTMENU = 144;

// Dialogs.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_OPTION = 130;
constexpr UINT IDD_ADVANCE_OPTION = 131;

// Cursors: the move cursors of the options dialog and the view's four hands.
constexpr UINT IDC_MOVE_VERT = 132;
constexpr UINT IDC_MOVE_ALL = 133;
constexpr UINT IDC_MOVE_HORZ = 134;
constexpr UINT IDC_HAND_UP = 138;
constexpr UINT IDC_HAND_LEFT = 139;
constexpr UINT IDC_HAND_RIGHT = 140;
constexpr UINT IDC_HAND_DOWN = 141;

// Controls of the about box.
constexpr int IDC_STATIC_CONTACT = 1086;
constexpr int IDC_STATIC_CREDIT = 1087;

// Commands of the view.
constexpr UINT ID_FILE_COMPRESS = 32771;
constexpr UINT ID_VIEW_ORIGINAL = 32772;
constexpr UINT ID_VIEW_COMPRESSED = 32773;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE_AS = 57604;
// Looking at the difference: the two images side by side, the error map, and the zoom.
constexpr UINT ID_VIEW_COMPARE = 32774;
constexpr UINT ID_VIEW_ERROR_MAP = 32775;
constexpr UINT ID_VIEW_ZOOM_IN = 32776;
constexpr UINT ID_VIEW_ZOOM_OUT = 32777;
constexpr UINT ID_VIEW_ZOOM_FIT = 32778;
constexpr UINT ID_VIEW_ZOOM_ACTUAL = 32779;
constexpr UINT ID_VIEW_ZOOM_LEVEL = 32780;  // the View menu's line showing the zoom
constexpr UINT ID_HELP_SHORTCUTS = 32781;   // Help > Keyboard Shortcuts
// View > Compare With: what Compare puts against the reconstruction (the original, or another
// format's file at the .let file's size), and the Error Map of that format.
constexpr UINT ID_VIEW_AGAINST_ORIGINAL = 32782;
constexpr UINT ID_VIEW_AGAINST_JPEG = 32783;
constexpr UINT ID_VIEW_AGAINST_WEBP = 32784;
constexpr UINT ID_VIEW_AGAINST_JP2 = 32785;
constexpr UINT ID_VIEW_ERROR_OF_OTHER = 32786;
// File > Batch Compress.
constexpr UINT ID_FILE_BATCH = 32787;

// Commands of the frame and the application.
constexpr UINT ID_FILE_MRU_FILE1 = 57616;  // recent files: 57616 onward
constexpr UINT ID_FILE_MRU_LAST = 57631;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// Status panes: labels, then the values the view fills.
constexpr UINT ID_INDICATOR_WIDTH_LABEL = 61204;
constexpr UINT ID_INDICATOR_HEIGHT_LABEL = 61205;
constexpr UINT ID_INDICATOR_WIDTH = 61206;
constexpr UINT ID_INDICATOR_HEIGHT = 61207;
constexpr UINT ID_INDICATOR_ORIGSIZE_LABEL = 61208;
constexpr UINT ID_INDICATOR_COMPSIZE_LABEL = 61209;
constexpr UINT ID_INDICATOR_RATIO_LABEL = 61210;
constexpr UINT ID_INDICATOR_ORIGSIZE = 61211;
constexpr UINT ID_INDICATOR_COMPSIZE = 61212;
constexpr UINT ID_INDICATOR_RATIO = 61213;
// After those: the zoom, and the pixel under the pointer in both images.
constexpr UINT ID_INDICATOR_ZOOM = 61214;
constexpr UINT ID_INDICATOR_PIXEL = 61215;
// The numbers of the design's panes in the form people read.
constexpr UINT ID_INDICATOR_SUMMARY = 61216;
constexpr UINT ID_SEPARATOR = 0;  // the message pane

// Strings.
constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;

// Number of recent files kept.
constexpr int MRU_FILE_COUNT = 3;
