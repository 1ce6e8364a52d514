// SPDX-License-Identifier: GPL-3.0-or-later
#include "beeptool/TonkitSignals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

#include "platform/Sound.h"

namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

[[noreturn]] void FadeOutAndDie(int signal) {
    platform::Sound::FadeOut();
    platform::Sound::Drain();
    // Dies of the signal, as it would have without this thread: whoever sent it sees it worked.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    for (;;) pause();
}

}  // namespace

void FadeOutOnTerminationSignals() {
    const sigset_t set = TerminationSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    try {
        std::thread([set] {
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
            FadeOutAndDie(signal);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to take them: the signals end the tool at once, as by default.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}
