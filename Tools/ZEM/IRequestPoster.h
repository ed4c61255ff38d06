#pragma once
// Where pages and the frame's timers post device work: the worker thread
// in the program, a recorder in the widget tests.

#include "core/CUIThread.h"
#include "core/UIRequests.h"

class IRequestPoster
{
public:
    virtual ~IRequestPoster() = default;
    // Returns at once; the worker runs the request later.
    virtual void Post(UIRequest request) = 0;
};

// Posts to the program's worker thread.
class CWorkerPoster : public IRequestPoster
{
public:
    explicit CWorkerPoster(CUIThread& worker) : m_worker(worker) {}
    void Post(UIRequest request) override { m_worker.Post(std::move(request)); }

private:
    CUIThread& m_worker;
};
