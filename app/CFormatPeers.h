// app/CFormatPeers.h: the other formats' files of the document's image at the size of its .let
// file (made by compare/CPeerComparison), kept while the reconstruction they were made for
// stays; which one the Compare view puts against the reconstruction, whose error the Error Map
// shows, and the labels of both sides. GUI-free: the view asks it, tests drive it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "compare/CPeerComparison.h"

class COndrelDoc;

class CFormatPeers {
 public:
  // Forgets every file and the choice unless they were made for the document's present
  // reconstruction and .let size. FALSE when the document has no reconstruction to compare.
  BOOL Follow(const COndrelDoc& doc);
  // The size every format must keep within: the .let file's (0 without one).
  std::uint64_t GetBudget() const { return m_nBudget; }

  // The file found for a format (an ok result of this budget), null when none was made.
  const PEER_RESULT* Find(EPeerFormat nFormat) const;
  // Keeps an ok result made for the present budget; anything else is dropped.
  void Keep(PEER_RESULT result);

  // The format put against the reconstruction in Compare; none: the original, as before.
  void Show(std::optional<EPeerFormat> nFormat);
  std::optional<EPeerFormat> GetShown() const { return m_nShown; }
  // The shown format's reconstruction; null when the original is shown.
  const CDib* GetShownImage() const;
  // The Error Map shows the shown format's error rather than the reconstruction's.
  void SetErrorOfShown(bool bOn) { m_bErrorOfShown = bOn; }
  bool IsErrorOfShown() const { return m_bErrorOfShown && GetShownImage() != nullptr; }

  // The Compare labels: "JPEG\n39.0 KB, 36.15 dB, SSIM 0.953" for the shown format, and the
  // same for the .let file (".let\n...") from the document's own numbers.
  std::string ShownLabel() const;
  static std::string LetLabel(const COndrelDoc& doc);
  // What a format could not do at this size: "JPEG makes no file as small as 39968 bytes: its
  // smallest is 41234 bytes." (tooSmall), or why it failed.
  static std::string FailureText(const PEER_RESULT& result);

 private:
  unsigned m_nSerial = 0;
  std::uint64_t m_nBudget = 0;
  std::map<EPeerFormat, PEER_RESULT> m_found;
  std::optional<EPeerFormat> m_nShown;
  bool m_bErrorOfShown = false;
};
