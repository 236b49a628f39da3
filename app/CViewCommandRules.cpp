// app/CViewCommandRules.cpp: the enable and check rules of the view's commands.
#include "app/CViewCommandRules.h"

#include "app/CShownImages.h"
#include "app/OndrelDoc.h"
#include "app/Resource.h"

CViewCommandRules::STATE CViewCommandRules::Get(UINT nID, const COndrelDoc& doc, int nShowMode,
                                                double dZoom, CZoom::Mode nMode) {
  const bool bImage = doc.GetOriginal() != nullptr;
  const bool bCompressed = doc.GetCompressed() != nullptr;
  // A show mode needs its image; the original is always there while there is an image.
  auto ShowMode = [&](int nWhich) {
    return STATE{nWhich == CShownImages::SHOW_ORIGINAL ? bImage : bCompressed,
                 nShowMode == nWhich ? 1 : 0};
  };
  switch (nID) {
    case ID_FILE_COMPRESS:
      // A .let file is already compressed: only its original form can be compressed again.
      return {bImage && nShowMode == CShownImages::SHOW_ORIGINAL && !doc.IsLetFile()};
    case ID_FILE_SAVE_AS:
      // What is saved is what is shown: the original before a compression, afterwards the
      // reconstruction.
      return {bImage && ((!bCompressed && nShowMode == CShownImages::SHOW_ORIGINAL) ||
                         (bCompressed && nShowMode == CShownImages::SHOW_COMPRESSED))};
    case ID_VIEW_ORIGINAL:
      return ShowMode(CShownImages::SHOW_ORIGINAL);
    case ID_VIEW_COMPRESSED:
      return ShowMode(CShownImages::SHOW_COMPRESSED);
    case ID_VIEW_COMPARE:
      return ShowMode(CShownImages::SHOW_COMPARE);
    case ID_VIEW_ERROR_MAP:
      return ShowMode(CShownImages::SHOW_ERROR_MAP);
    case ID_VIEW_ZOOM_IN:
      return {bImage && dZoom < CZoom::kMaxZoom};
    case ID_VIEW_ZOOM_OUT:
      return {bImage && dZoom > CZoom::kMinZoom};
    case ID_VIEW_ZOOM_FIT:
      // An image that opened reduced to fit counts as fitted.
      return {bImage,
              bImage && (nMode == CZoom::ZOOM_FIT || (nMode == CZoom::ZOOM_AUTO && dZoom < 1.0))
                  ? 1
                  : 0};
    case ID_VIEW_ZOOM_ACTUAL:
      return {bImage, bImage && dZoom == 1.0 ? 1 : 0};
    default:
      return {};
  }
}
