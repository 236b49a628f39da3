// lib/CLibEncoder.cpp: option checks and the settings they make, then CEncoder and the writer.
#include "lib/CLibEncoder.h"

#include <cmath>
#include <cstring>

#include "codec/CWvtComp.h"
#include "platform/CMemFile.h"

namespace {

bool IsDefault(int n) { return n == ONDREL_DEFAULT; }

bool InRange(int n, int nLow, int nHigh) { return IsDefault(n) || (n >= nLow && n <= nHigh); }

// A target is off at 0 and must otherwise be a positive finite number.
bool IsTarget(double f) { return f != 0.0; }
bool IsValidTarget(double f, double fMax) {
  return f == 0.0 || (std::isfinite(f) && f > 0.0 && f <= fMax);
}

}  // namespace

int CLibEncoder::CheckOptions(const ondrel_encode_options& o) {
  if (!InRange(o.sample_mode, ONDREL_SAMPLE_H1V1, ONDREL_SAMPLE_H2V2))
    return ONDREL_ERR_INVALID_ARGUMENT;
  if (!InRange(o.wavelet, ONDREL_WAVELET_STD_HAAR, ONDREL_WAVELET_DAUB8))
    return ONDREL_ERR_INVALID_ARGUMENT;
  if (!InRange(o.schema, ONDREL_SCHEMA_ONE_STEP, ONDREL_SCHEMA_BY_SUBBAND_SPACE))
    return ONDREL_ERR_INVALID_ARGUMENT;
  // The block sizes the advanced options dialog offers.
  if (!IsDefault(o.block_size) &&
      (o.block_size < 4 || o.block_size > 2048 || (o.block_size & (o.block_size - 1)) != 0))
    return ONDREL_ERR_INVALID_ARGUMENT;
  for (float fKeep : o.keep)
    if (!(fKeep == 0.0f || (fKeep > 0.0f && fKeep <= 100.0f))) return ONDREL_ERR_INVALID_ARGUMENT;
  for (int nBits : o.bits)
    if (nBits != 0 && (nBits < 1 || nBits > 8)) return ONDREL_ERR_INVALID_ARGUMENT;
  // A .let file's sizes are 32-bit; a PSNR of 200 dB is beyond any 8-bit image.
  if (!IsValidTarget(o.target_size, 4294967295.0) || !IsValidTarget(o.target_psnr, 200.0))
    return ONDREL_ERR_INVALID_ARGUMENT;
  if (IsTarget(o.target_size) && IsTarget(o.target_psnr)) return ONDREL_ERR_INVALID_ARGUMENT;
  return ONDREL_OK;
}

void CLibEncoder::ApplyOptions(const ondrel_encode_options& o, const CDib& image,
                               CWavImg& settings) {
  settings.SetDefaultOptions();
  settings.SetImage(image);
  if (!IsDefault(o.sample_mode)) settings.m_nSampleMode = o.sample_mode;
  if (settings.m_nColorMode == CM_GRAY) settings.m_nSampleMode = SM_H1V1;
  if (!IsDefault(o.block_size)) settings.m_nBlockSize = o.block_size;
  if (!IsDefault(o.wavelet)) settings.m_nWavelet = o.wavelet;
  if (!IsDefault(o.schema)) settings.m_nEntropySchema = o.schema;
  for (int ch = 0; ch < MAX_CHANNELS; ++ch)
    if (o.keep[ch] != 0.0f) settings.m_fKeep[ch] = o.keep[ch];
  for (int row = 0; row < 2; ++row) {
    // Whole rows, as the defaults are, so entries past the subband count stay alike.
    if (o.bits[row] != 0)
      std::memset(settings.m_Precision[row], CWavImg::BitsToSteps(o.bits[row]), PRECISION_ROW);
    for (int s = 0; s < ONDREL_MAX_SUBBANDS; ++s)
      if (o.steps[row][s] != 0) settings.m_Precision[row][s] = o.steps[row][s];
  }
}

ENCODE_GOAL CLibEncoder::GetGoal(const ondrel_encode_options& o) {
  ENCODE_GOAL goal;
  if (IsTarget(o.target_size)) {
    goal.nKind = GOAL_SIZE;
    goal.fTarget = o.target_size;
  } else if (IsTarget(o.target_psnr)) {
    goal.nKind = GOAL_PSNR;
    goal.fTarget = o.target_psnr;
  }
  goal.bOptimize = o.optimize != 0;
  if (!IsDefault(o.sample_mode)) goal.nFixed |= FIX_SAMPLE;
  if (!IsDefault(o.block_size)) goal.nFixed |= FIX_BLOCK;
  if (!IsDefault(o.wavelet)) goal.nFixed |= FIX_WAVELET;
  if (!IsDefault(o.schema)) goal.nFixed |= FIX_SCHEMA;
  for (float fKeep : o.keep)
    if (fKeep != 0.0f) goal.nFixed |= FIX_KEEP;
  bool bPrecision = o.bits[0] != 0 || o.bits[1] != 0;
  for (const auto& row : o.steps)
    for (std::uint8_t nSteps : row) bPrecision = bPrecision || nSteps != 0;
  if (bPrecision) goal.nFixed |= FIX_PRECISION;
  return goal;
}

int CLibEncoder::Encode(const CDib& image, const ondrel_encode_options& options,
                        std::vector<BYTE>& file, ondrel_encode_report* pReport) {
  CWavImg settings;
  ApplyOptions(options, image, settings);
  CEncoder encoder(&image, settings, GetGoal(options));
  const EEncodeResult result = encoder.Run([&options](double fDone) {
    return options.progress == nullptr || options.progress(options.progress_user, fDone) != 0;
  });
  switch (result) {
    case EEncodeResult::ok:
      break;
    case EEncodeResult::unreachable:
      if (pReport) pReport->nearest = encoder.GetNearest();
      return ONDREL_ERR_UNREACHABLE;
    case EEncodeResult::cancelled:
      return ONDREL_ERR_CANCELLED;
    case EEncodeResult::failed:
      // The options were checked and the image is a valid one: what is left is memory.
      return ONDREL_ERR_OUT_OF_MEMORY;
  }
  if (pReport) pReport->psnr = encoder.GetPsnr();
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  // The writer wants the image it compressed attached; only its presence is checked.
  pComp->SetDib(pRecon.get());
  CMemFile out;
  if (!pComp->Write(&out)) return ONDREL_ERR_WRITE;
  file = out.GetData();
  return ONDREL_OK;
}
