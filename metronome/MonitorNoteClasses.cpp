#include "metronome/MonitorNoteClasses.h"

#include "platform/Kernel.h"

std::string GetBeepToolPath() {
    std::string path = platform::GetCurrentDirectory();
    if (path.empty() || path.back() != '/') path += '/';
    return path + "Tonkit" + platform::kExecutableSuffix;
}

bool BeepToolExists() { return platform::FileExists(GetBeepToolPath()); }
