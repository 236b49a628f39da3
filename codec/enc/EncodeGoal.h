// codec/enc/EncodeGoal.h: what a compression is asked for beside its settings: the settings as
// given, a file size, a PSNR or an SSIM, whether the settings may be searched and what for.
// Plain values, so the windows that edit a goal need no encoder.
#pragma once

enum : int { GOAL_SETTINGS = 0, GOAL_SIZE = 1, GOAL_PSNR = 2, GOAL_SSIM = 3 };

// What an optimised file is best at. TUNE_BALANCED: the PSNR of the RGB bytes and the structural
// similarity of the luma (SSIM) together, losing on neither; TUNE_PSNR: the PSNR alone (the
// settings search of CSettingsSearch); TUNE_SSIM: the luma's SSIM first.
enum : int { TUNE_BALANCED = 0, TUNE_PSNR = 1, TUNE_SSIM = 2 };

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
  // GOAL_SIZE: bytes of the whole .let file (header, tables and stream); GOAL_PSNR: dB;
  // GOAL_SSIM: the luma SSIM (CSsim), above 0 and below 1.
  double fTarget = 0.0;
  // Search the settings per image and use the writer's freedoms (ranges, symbols). Without a
  // target it keeps the file size the given settings give and raises the PSNR.
  bool bOptimize = false;
  unsigned nFixed = 0;        // FIX_* of the knobs the search keeps as given
  int nTune = TUNE_BALANCED;  // what bOptimize optimises
};
