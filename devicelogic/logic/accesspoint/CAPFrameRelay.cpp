#include "devicelogic/logic/accesspoint/CAPFrameRelay.h"

CAPFrameRelay::CAPFrameRelay(Handler handler) : m_handler(std::move(handler))
{
}

CAPFrameRelay::~CAPFrameRelay()
{
    Stop();
}

void CAPFrameRelay::Push(const _MacAddress& destination, std::span<const uint8_t> frame)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            return;
        }
        if (m_frames.size() >= kCapacity) {
            m_frames.pop_front();
        }
        m_frames.push_back({destination, std::vector<uint8_t>(frame.begin(), frame.end())});
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    m_wake.notify_one();
}

void CAPFrameRelay::Stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_frames.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void CAPFrameRelay::Run()
{
    for (;;) {
        sFrame frame;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_frames.empty(); });
            if (m_stopping) {
                return;
            }
            frame = std::move(m_frames.front());
            m_frames.pop_front();
        }
        m_handler(frame.destination, frame.bytes);
    }
}
