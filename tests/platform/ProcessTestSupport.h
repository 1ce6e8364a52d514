// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for tests that start real processes: a scratch folder, a look at this
// process's children in /proc, and waiting for a condition with a deadline.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/WaitUntil.h"

namespace process_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zumbira-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct ChildState {
    pid_t pid;
    char state;  // 'Z' for a zombie
};

// The children of `parent` as /proc shows them now.
inline std::vector<ChildState> ChildrenOf(pid_t parent) {
    std::vector<ChildState> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name may hold spaces and parentheses; the fields start after the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) children.push_back({pid_t(std::stol(name)), state});
    }
    return children;
}

inline bool IsChild(pid_t pid) {
    for (const ChildState& child : ChildrenOf(getpid())) {
        if (child.pid == pid) return true;
    }
    return false;
}

inline std::vector<pid_t> Zombies() {
    std::vector<pid_t> zombies;
    for (const ChildState& child : ChildrenOf(getpid())) {
        if (child.state == 'Z') zombies.push_back(child.pid);
    }
    return zombies;
}

using test_support::WaitUntil;

// The arguments a running process was started with.
inline std::vector<std::string> CommandLineOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

inline std::filesystem::path LinkOf(pid_t pid, const std::string& what) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + what, error);
}

// What each descriptor from 3 upwards of a process points at (a path, or "pipe:[inode]" and
// the like), by number. A descriptor closed while the folder is read is left out.
inline std::map<int, std::string> DescriptorsOf(pid_t pid) {
    std::map<int, std::string> targets;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const int fd = std::stoi(entry.path().filename().string());
        if (fd < 3) continue;
        std::error_code gone;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone) targets.emplace(fd, target.string());
    }
    return targets;
}

// The pid a helper wrote into `file`, once it is there; -1 when it never came.
inline pid_t WaitForPidFile(const std::filesystem::path& file) {
    pid_t pid = -1;
    WaitUntil([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid);
    });
    return pid;
}

}  // namespace process_test
