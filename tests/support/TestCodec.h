// tests/support/TestCodec.h: an image compressed in memory, for codec tests that look at the
// file and the reconstruction the compression made.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "TestImages.h"
#include "codec/CWvtComp.h"
#include "platform/CMemFile.h"

// The default settings for the image, as ondrel-cli applies them: greyscale has no chroma to
// subsample, so it is compressed at h1v1.
inline CWavImg DefaultSettingsFor(const CDib& image) {
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(image);
  if (settings.m_nColorMode == CM_GRAY) settings.m_nSampleMode = SM_H1V1;
  return settings;
}

// The .let file of the image, and the pixel bytes of the reconstruction the compression made.
struct LetBytes {
  std::vector<BYTE> file;
  std::vector<BYTE> recon;
};

inline LetBytes CompressToLet(const CDib& image, const CWavImg& settings) {
  LetBytes out;
  CDib recon;
  recon = image;
  CWvtComp comp(&recon, settings);
  EXPECT_NE(comp.Compress(), 0u);
  CMemFile file;
  EXPECT_TRUE(comp.Write(&file));
  out.file = file.GetData();
  out.recon = PixelBytes(recon);
  return out;
}
