#pragma once
// The core's one way to the windows: refreshes, the status line, the
// access-point settings read, a device-server relaunch request, and message
// boxes shown on the GUI thread while the asking worker waits for the answer.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum class eBoxIcon
{
    Information,
    Error,
    Warning,
    Question,
    None,  // a plain box
};

struct sMessageBox
{
    std::string text;
    std::string caption;
    eBoxIcon icon = eBoxIcon::Information;
    bool yesNo = false;  // Yes and No buttons; else OK only

    bool operator==(const sMessageBox&) const = default;
};

// The answer to one box. The GUI gives it when the box closes; shutdown
// gives "No" to a box still open. The first answer counts.
class CBoxAnswer
{
public:
    void Answer(bool yes)
    {
        {
            std::lock_guard guard(m_lock);
            if (m_answer) {
                return;
            }
            m_answer = yes;
        }
        m_answered.notify_all();
    }
    // Waits for the answer: true for Yes (or OK).
    bool Wait()
    {
        std::unique_lock lock(m_lock);
        m_answered.wait(lock, [this] { return m_answer.has_value(); });
        return *m_answer;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_answered;
    std::optional<bool> m_answer;  // guarded by m_lock
};

// Every call returns at once: the windows act on the GUI thread later. None
// may wait for the GUI thread, which may be joining the worker that calls.
class IUiBridge
{
public:
    virtual ~IUiBridge() = default;

    // The views take the document's lists again.
    virtual void RefreshViews() = 0;
    // The status line; an empty text clears it.
    virtual void StatusText(const std::string& text) = 0;
    // An access point's settings were read (the access-point page takes them).
    virtual void APConfigReady() = 0;
    // The device server went away: the launcher should start it again. Must
    // return at once (it is called on the device logic's pipe reader).
    virtual void RequestRelaunch() = 0;
    // Shows the box on the GUI thread and returns at once; the box's close
    // answers `answer`.
    virtual void ShowBox(const sMessageBox& box, std::shared_ptr<CBoxAnswer> answer) = 0;
};
