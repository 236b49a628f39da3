// codec/enc/CStillWanted.h: the question a long encoding asks its caller while its workers run,
// whether the work is still wanted, put so that it costs nothing to ask often.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Asks stillWanted from the thread that made it at most every fifth of a second (a small image
// asks once), and tells every worker to stop once it said no. Workers may call it from any
// thread; only the maker's thread ever calls stillWanted.
class CStillWanted {
 public:
  explicit CStillWanted(const std::function<bool()>& stillWanted)
      : m_stillWanted(stillWanted),
        m_caller(std::this_thread::get_id()),
        m_lastAsked(Clock::now()) {}

  // False once the work is no longer wanted.
  bool operator()() {
    if (m_bStopped.load(std::memory_order_relaxed)) return false;
    if (!m_stillWanted || std::this_thread::get_id() != m_caller) return true;
    const Clock::time_point now = Clock::now();
    if (m_bAsked && now - m_lastAsked < std::chrono::milliseconds(200)) return true;
    m_bAsked = true;
    m_lastAsked = now;
    if (m_stillWanted()) return true;
    m_bStopped.store(true, std::memory_order_relaxed);
    return false;
  }
  bool Stopped() const { return m_bStopped.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  const std::function<bool()>& m_stillWanted;
  std::atomic<bool> m_bStopped{false};
  const std::thread::id m_caller;
  Clock::time_point m_lastAsked;
  bool m_bAsked = false;
};
