// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happens to the files of one folder, seen through inotify: how often a file was opened
// and how often a file was renamed into place under a name. The kernel queues each event while
// the system call that causes it runs, so once a call has returned, its events can be counted.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

class FolderEvents {
public:
    struct Counts {
        int opened = 0;
        int renamedInto = 0;
    };

    explicit FolderEvents(const std::filesystem::path& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool Watching() const { return fd_ >= 0; }

    // The events for `name` since the watch began.
    Counts For(const std::string& name) {
        Drain();
        return counts_[name];
    }

private:
    void Drain() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    Counts& counts = counts_[event->name];
                    if (event->mask & IN_OPEN) ++counts.opened;
                    if (event->mask & IN_MOVED_TO) ++counts.renamedInto;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    std::map<std::string, Counts> counts_;
};
