#pragma once
// A bridge for the core's tests: records what the core shows, in order, and
// answers its boxes at once (scripted answers, default Yes) or holds them
// until the test answers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tools/ZEM/core/IUiBridge.h"

namespace zemtest {

class ScriptedBridge : public IUiBridge
{
public:
    // --- script -----------------------------------------------------------------
    std::deque<bool> answers;  // next box answers; Yes when empty (set before the core runs)
    // Keeps boxes open until AnswerOpenBox.
    void SetHoldBoxes(bool hold)
    {
        std::lock_guard guard(m_lock);
        m_holdBoxes = hold;
    }
    // An event of the test's own among the bridge's (a device call, say).
    void Note(const std::string& event) { Add(event); }

    // --- record -------------------------------------------------------------------
    std::vector<std::string> Events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    std::vector<sMessageBox> Boxes() const
    {
        std::lock_guard guard(m_lock);
        return m_boxes;
    }
    int Count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : Events()) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_events.clear();
        m_boxes.clear();
    }

    // Waits until a held box is open (at most 10 s); false when none came.
    bool WaitForOpenBox()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_open.empty(); });
    }
    void AnswerOpenBox(bool yes)
    {
        std::shared_ptr<CBoxAnswer> answer;
        {
            std::lock_guard guard(m_lock);
            if (m_open.empty()) {
                return;
            }
            answer = m_open.front();
            m_open.pop_front();
        }
        answer->Answer(yes);
    }

    // --- IUiBridge ------------------------------------------------------------------
    void RefreshViews() override { Add("refresh"); }
    void StatusText(const std::string& text) override { Add("status:" + text); }
    void APConfigReady() override { Add("apConfigReady"); }
    void RequestRelaunch() override { Add("relaunch"); }
    void ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer) override
    {
        bool yes = true;
        {
            std::lock_guard guard(m_lock);
            m_events.push_back("box:" + box.text);
            m_boxes.push_back(box);
            if (m_holdBoxes) {
                m_open.push_back(answer);
                m_changed.notify_all();
                return;
            }
            if (!answers.empty()) {
                yes = answers.front();
                answers.pop_front();
            }
        }
        answer->Answer(yes);
    }

private:
    void Add(const std::string& event)
    {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<sMessageBox> m_boxes;
    std::deque<std::shared_ptr<CBoxAnswer>> m_open;
    bool m_holdBoxes = false;
};

} // namespace zemtest
