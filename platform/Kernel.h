// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small services of the operating system the programs ask for by name: the process's current
// directory and whether a file is there. Any thread.
#include <string>

namespace platform {

// The process's current directory, without a trailing separator (except for "/" itself); empty
// when it cannot be read (removed while the process runs in it).
std::string GetCurrentDirectory();

// True when `path` names a file that exists and is not a directory (a link counts as what it
// points to).
bool FileExists(const std::string& path);

// The suffix the platform gives executable files: none here.
inline constexpr const char* kExecutableSuffix = "";

}  // namespace platform
