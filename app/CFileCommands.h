// app/CFileCommands.h: the view's file commands: Open, Compress and Save As, with their dialogs,
// their messages and the background work (a compression, a save) that keeps the window painting.
// The view routes the commands here and shows what the document then holds.
#pragma once

#include <string>

class COndrelView;

class CFileCommands {
 public:
  explicit CFileCommands(COndrelView& view) : m_view(view) {}

  void Open();
  void Compress();
  // bFromOpenQuestion: run as the Yes answer of Open's save question, where an existing
  // reconstruction is saved even while the original is shown.
  void SaveAs(bool bFromOpenQuestion);

  // The kind a save writes for a chosen path and filter: by the name's extension when it is
  // one the program writes (.let, .bmp, .png, any case), else the chosen filter's kind, whose
  // extension is then added to the name. nFilter is one-based in the filters offered; bLetDoc
  // tells which filters those were.
  enum EKind { KIND_LET, KIND_BMP, KIND_PNG };
  static EKind SaveKind(std::string& strPath, int nFilter, bool bLetDoc);

 private:
  // Writes the document to strPath on a worker thread with progress, then puts the file in
  // place here. FALSE when the save failed (reported) or was cancelled.
  bool SaveInBackground(const std::string& strPath);

  COndrelView& m_view;
};
