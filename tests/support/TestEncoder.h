// tests/support/TestEncoder.h: the .let file CEncoder makes of a bitmap file toward a goal, as the
// program's own compression makes it, for tests that compare another route's file with it.
#pragma once

#include <memory>
#include <string>

#include "codec/enc/CEncoder.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"

// The .let file's bytes for the bitmap at strBmp, with settings laid over its colour mode and
// size (greyscale at h1v1, as the options dialog does); "" when the bitmap cannot be read or the
// encoder fails.
inline std::string EncoderLet(const std::string& strBmp, CWavImg settings,
                              const ENCODE_GOAL& goal) {
  CDib image;
  CFile file;
  if (!file.Open(strBmp, CFile::modeRead) || !image.ReadBmp(&file)) return std::string();
  settings.SetImage(image);
  if (settings.m_nColorMode == CM_GRAY) settings.m_nSampleMode = SM_H1V1;
  CEncoder encoder(&image, settings, goal);
  if (encoder.Run() != ONDREL_OK) return std::string();
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  pComp->SetDib(pRecon.get());
  CMemFile out;
  if (!pComp->Write(&out)) return std::string();
  return std::string(out.GetData().begin(), out.GetData().end());
}
