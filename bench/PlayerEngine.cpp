// The player without a window: the engine, the timer component and the sound output wired as
// the main window wires them.
#include <cstdio>
#include <thread>

#include "Player.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "platform/Sound.h"

// argc and argv are ignored, so no practice tools or backend choice apply here.
int RunPlayer(int tempo, int pattern, double seconds, int, char**) {
    InitializeMetronomeCommon();
    platform::Sound::Open();
    // Two seconds pass before the timer starts, so the sound output has time to settle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ClickList->Speed = tempo;
    ClickList->Pattern = std::uint8_t(pattern);
    TMMTimer10 timer;
    // The timer stays disabled while its interval, period and origin are configured.
    timer.SetEnabled(false);
    timer.SetResolution(20);
    timer.OnTimer = [](TMMTimer10*) { ClickList->Tick(); };

    const platform::Moment origin = platform::Now();
    std::printf("KEY %lld\n", static_cast<long long>(origin));
    timer.SetInterval(std::uint32_t(
        ClickList->BuildCycle(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
    timer.SetExactPeriod(ClickList->GetExactPeriod());
    {
        // The first Tick runs with the clock pinned to origin, so the first click falls on the
        // same origin that SetOrigin then gives the timer.
        platform::ScopedMoment pinned(origin);
        ClickList->Tick();
    }
    timer.SetOrigin(origin);
    timer.SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    timer.SetEnabled(false);
    // Half a second passes after the timer stops before the sound statistics are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const platform::SoundStats stats = platform::Sound::Stats();
    std::printf("STATS late=%llu dropped=%llu backend=%s\n",
                static_cast<unsigned long long>(stats.lateRequests),
                static_cast<unsigned long long>(stats.droppedRequests),
                platform::Sound::BackendName().c_str());
    // Output is flushed before the sound output closes, so the parent reads every line.
    std::fflush(stdout);
    platform::Sound::Close();
    FinalizeMetronomeCommon();
    return 0;
}
