// app/CShownImages.cpp: the images and captions of each show mode.
#include "app/CShownImages.h"

#include <algorithm>

#include "app/CFormatPeers.h"
#include "app/OndrelDoc.h"
#include "compare/CPeerCodec.h"

int CShownImages::Layers() const {
  if (m_nShowMode == SHOW_COMPARE)
    return (m_peers.GetShownImage() ? NEED_OTHER : NEED_ORIGINAL) | NEED_COMPRESSED;
  static constexpr int kNeeds[] = {NEED_ORIGINAL, NEED_COMPRESSED, 0, NEED_ERROR_MAP};
  return kNeeds[std::clamp(m_nShowMode, 0, 3)];
}

const CDib* CShownImages::Mapped() const {
  return m_peers.IsErrorOfShown() ? m_peers.GetShownImage() : m_doc.GetCompressed();
}

const CDib* CShownImages::ReadoutFirst() const {
  const CDib* pOther = m_peers.GetShownImage();
  if (m_nShowMode == SHOW_COMPRESSED) return m_doc.GetCompressed();
  if (m_nShowMode == SHOW_COMPARE && pOther != nullptr) return pOther;
  // In the Error Map the original: the readout tells what the map's colour is the error of.
  return m_doc.GetOriginal();
}

const CDib* CShownImages::ReadoutSecond() const {
  if (m_nShowMode == SHOW_COMPARE) return m_doc.GetCompressed();
  if (m_nShowMode == SHOW_ERROR_MAP) return Mapped();
  return nullptr;
}

CShownImages::LABELS CShownImages::Labels() const {
  LABELS labels;
  const bool bOther = m_peers.GetShownImage() != nullptr;
  labels.strLeft = m_peers.ShownLabel();
  // The design's words, until another format is put against the reconstruction.
  labels.strRight = bOther ? CFormatPeers::LetLabel(m_doc) : "Compressed";
  if (m_peers.IsErrorOfShown())
    labels.strLegend = CPeerCodec::Make(*m_peers.GetShown())->GetName();
  else if (bOther)
    labels.strLegend = ".let";
  return labels;
}
