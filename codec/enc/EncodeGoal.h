// codec/enc/EncodeGoal.h: what a compression is asked for beside its settings: the settings as
// given, a file size or a PSNR, and whether the settings may be searched. Plain values, so the
// windows that edit a goal need no encoder.
#pragma once

enum : int { GOAL_SETTINGS = 0, GOAL_SIZE = 1, GOAL_PSNR = 2 };

// Knobs of the settings the user fixed: a search never moves them.
enum : unsigned {
  FIX_SAMPLE = 1u << 0,
  FIX_BLOCK = 1u << 1,
  FIX_WAVELET = 1u << 2,
  FIX_SCHEMA = 1u << 3,
  FIX_KEEP = 1u << 4,
  FIX_PRECISION = 1u << 5,
};

struct ENCODE_GOAL {
  int nKind = GOAL_SETTINGS;
  // GOAL_SIZE: bytes of the whole .let file (header, tables and stream); GOAL_PSNR: dB.
  double fTarget = 0.0;
  // Search the settings per image and use the writer's freedoms (ranges, symbols). Without a
  // target it keeps the file size the given settings give and raises the PSNR.
  bool bOptimize = false;
  unsigned nFixed = 0;  // FIX_* of the knobs the search keeps as given
};
