#pragma once
// Test helper: the device logic over the real comm module and the device
// server of a test network, with the waits shortened through the
// constructors, built and torn down in one place.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/EndToEndTimings.h"
#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"
#include "devicelogic/logic/interfaces/CAddressProvider.h"
#include "devicelogic/logic/interfaces/CAddressWatcher.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"
#include "devicelogic/logic/CZEMLogicWrapper.h"
#include "devicelogic/logic/CZEMOperation.h"
#include "platform/COSCalls.h"
#include "platform/CPipe.h"

namespace logictest {

class LogicTestStack {
public:
    ~LogicTestStack() { Shutdown(); }

    // The engine, wrappers, interface information, operations layer and
    // facade; `adjust` may change the operations layer's waits further.
    void Build(AddressWatcherSettings watcherSettings = {},
               const std::function<void(LogicTimings&)>& adjust = {})
    {
        ipc = std::make_unique<CClientIPC>(CPipe::GetInstance(),
                                           production ? ClientIPCTimings{} : commtest::EndToEndIpcTimings());
        engine = std::make_unique<CDeviceMMEManager>(
            *ipc, TakeDeviceServerInitLock,
            production       ? CommTimings{}
            : commTimings    ? *commTimings
            : programWindows ? commtest::EndToEndReplyTimings()
                             : commtest::EndToEndTimings());
        zem = std::make_unique<CDeviceMMEManager_ZEM>(*engine);
        wrapper = std::make_unique<CCommModuleWrapper>(*engine, CTimerManager::GetInstance());
        wrapperZem = std::make_unique<CCommModuleWrapper_ZEM>(*zem);
        auto ownWatcher = std::make_unique<CAddressWatcher>(watcherSettings);
        watcher = ownWatcher.get();
        interfaces = std::make_unique<CInterfaceInfo>([this] { return facade->GetNICList(); },
                                                      std::make_unique<CAddressProvider>(), std::move(ownWatcher));
        LogicTimings timings;
        if (!production) {
            timings.dakSettleMs = 400;
            timings.dakRetryMs = 200;
            timings.minPollIntervalMs = 100;
        }
        if (adjust) {
            adjust(timings);
        }
        operation = std::make_unique<CZEMOperation>(*wrapper, *wrapperZem, COSCalls::GetInstance(), *interfaces,
                                                    timings);
        facade = std::make_unique<CZEMLogicWrapper>(*operation, *wrapper, *interfaces);
    }

    // Stops the facade's threads and the engine, then frees everything, last built first.
    void Shutdown()
    {
        if (facade) facade->Shutdown();
        if (engine) engine->Shutdown();
        facade.reset();
        operation.reset();
        interfaces.reset();
        wrapperZem.reset();
        wrapper.reset();
        zem.reset();
        engine.reset();
        ipc.reset();
        watcher = nullptr;
    }

    // Every wait as in the program (benchmarks); the tests shorten them.
    bool production = false;
    // The operations' windows as in the program, the other waits shortened:
    // for runs whose devices answer every request, where a short window only
    // turns a reply that a busy machine delays into a failure.
    bool programWindows = false;
    // The comm engine's waits, when a test sets them itself.
    std::optional<CommTimings> commTimings;

    std::unique_ptr<CClientIPC> ipc;
    std::unique_ptr<CDeviceMMEManager> engine;
    std::unique_ptr<CDeviceMMEManager_ZEM> zem;
    std::unique_ptr<CCommModuleWrapper> wrapper;
    std::unique_ptr<CCommModuleWrapper_ZEM> wrapperZem;
    CAddressWatcher* watcher = nullptr;
    std::unique_ptr<CInterfaceInfo> interfaces;
    std::unique_ptr<CZEMOperation> operation;
    std::unique_ptr<CZEMLogicWrapper> facade;
};

} // namespace logictest
