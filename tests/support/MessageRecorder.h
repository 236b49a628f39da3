// tests/support/MessageRecorder.h: installs itself as the message channel for its lifetime,
// records every text shown and answers with queued replies (IDOK, or the last reply, when the
// queue is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class MessageRecorder {
 public:
  struct Entry {
    std::string strText;
    UINT nType;
  };

  MessageRecorder() {
    m_previous = SetMessageHandler([this](const std::string& strText, UINT nType) {
      m_entries.push_back({strText, nType});
      if (m_answers.empty()) return IDOK;
      int nAnswer = m_answers.front();
      m_answers.pop_front();
      return nAnswer;
    });
  }
  ~MessageRecorder() { SetMessageHandler(m_previous); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  void Answer(int nAnswer) { m_answers.push_back(nAnswer); }
  const std::vector<Entry>& Entries() const { return m_entries; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Entry& e : m_entries) texts.push_back(e.strText);
    return texts;
  }
  void Clear() { m_entries.clear(); }

 private:
  MessageHandler m_previous;
  std::vector<Entry> m_entries;
  std::deque<int> m_answers;
};
