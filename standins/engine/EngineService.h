#pragma once
// The stand-in engine's service object: it journals every command beside
// the library and does nothing else. It never signals the engine's event;
// whoever plays the engine in a test does that.
#include <windows.h>

#include <string>

#include "service/AVService.h"
#include "standins/engine/CallCounter.h"
#include "standins/engine/EngineSettings.h"

namespace engine {

class EngineService final : public IAVService {
public:
    EngineService(std::wstring folder, EngineSettings settings);

    int Reserved0() override { return 0; }
    int Reserved1() override { return 0; }
    int Reserved2() override { return 0; }
    int Reserved3() override { return 0; }
    int Reserved4() override { return 0; }
    int ExecCmd(AV_SERVICE_CMD* cmd) override;

private:
    void Journal(const std::string& line) noexcept;

    std::wstring m_csJournalPath;
    EngineSettings m_settings;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CallCountsView m_calls;
    volatile LONG m_firstCallTaken = 0;
};

} // namespace engine
