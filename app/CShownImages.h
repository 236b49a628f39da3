// app/CShownImages.h: what one show mode of the view puts on screen: the pictures it draws, the
// image whose error the Error Map shows, the two images the pointer readout reads, and the
// captions of Compare's sides and of the error map. GUI-free: the view draws and words what this
// chooses, tests ask it directly.
#pragma once

#include <string>

class CDib;
class CFormatPeers;
class COndrelDoc;

class CShownImages {
 public:
  // The view's show modes (COndrelView::SHOW_*).
  enum { SHOW_ORIGINAL = 0, SHOW_COMPRESSED = 1, SHOW_COMPARE = 2, SHOW_ERROR_MAP = 3 };
  // The pictures a mode draws (combinable with |): in Compare the original's place may be taken
  // by another format's file.
  enum { NEED_ORIGINAL = 1, NEED_COMPRESSED = 2, NEED_ERROR_MAP = 4, NEED_OTHER = 8 };

  // Nothing is copied: the document and the peers must outlive this.
  CShownImages(const COndrelDoc& doc, const CFormatPeers& peers, int nShowMode)
      : m_doc(doc), m_peers(peers), m_nShowMode(nShowMode) {}

  int Layers() const;
  // The image the error map measures against the original: the reconstruction, or the other
  // format's file when its error was asked for (null without a reconstruction).
  const CDib* Mapped() const;
  // The readout's images: the one shown (left of the divider in Compare), and the one it is
  // compared with in Compare and Error Map (null in the other modes).
  const CDib* ReadoutFirst() const;
  const CDib* ReadoutSecond() const;

  // Compare's captions ("Original" and "Compressed" until another format is put against the
  // reconstruction) and the error map's legend caption ("" for the design's own).
  struct LABELS {
    std::string strLeft;
    std::string strRight;
    std::string strLegend;
  };
  LABELS Labels() const;

 private:
  const COndrelDoc& m_doc;
  const CFormatPeers& m_peers;
  int m_nShowMode;
};
