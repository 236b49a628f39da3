// app/CViewImages.cpp: keeping the view's pictures in step with the document.
#include "app/CViewImages.h"

#include "image/CDib.h"

bool CViewImages::Refresh(CachedImage& cache, const CDib* pDib) {
  if (pDib == nullptr) {
    cache.image.Clear();
    cache.pDib = nullptr;
    cache.pBits = nullptr;
    return false;
  }
  if (pDib != cache.pDib || pDib->GetBits() != cache.pBits || cache.image.IsNull()) {
    cache.pDib = pDib;
    cache.pBits = pDib->GetBits();
    return true;
  }
  return false;
}

void CViewImages::Update(const CDib* pOriginal, const CDib* pCompressed, int nNeed) {
  if ((nNeed & NEED_ORIGINAL) && Refresh(m_original, pOriginal)) m_original.image.SetDib(pOriginal);
  if ((nNeed & NEED_COMPRESSED) && Refresh(m_compressed, pCompressed)) {
    m_compressed.image.SetDib(pCompressed);
  }
  if (nNeed & NEED_ERROR_MAP) GetErrorMap(pOriginal, pCompressed);
}

const CErrorMap& CViewImages::GetErrorMap(const CDib* pOriginal, const CDib* pCompressed) {
  if (Refresh(m_heat, pCompressed)) {
    // Measured against the original the reconstruction was made from; a failed measure (an
    // image the codec cannot have made) leaves an empty map and nothing drawn.
    if (pOriginal == nullptr || !m_errorMap.Compute(*pOriginal, *pCompressed)) {
      m_errorMap = CErrorMap();
    }
    m_heat.image.SetErrorMap(&m_errorMap);
  } else if (pCompressed == nullptr) {
    m_errorMap = CErrorMap();
  }
  return m_errorMap;
}

void CViewImages::Drop() {
  for (CachedImage* pCache : {&m_original, &m_compressed, &m_heat}) Refresh(*pCache, nullptr);
  m_errorMap = CErrorMap();
}

void CViewImages::Prepare(double dZoom, QSize sizeContent) {
  if (dZoom >= 1.0) return;
  for (CachedImage* pCache : {&m_original, &m_compressed, &m_heat}) {
    if (!pCache->image.IsNull()) pCache->image.ScaledCopy(dZoom, sizeContent);
  }
}
