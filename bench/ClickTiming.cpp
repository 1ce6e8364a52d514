// Click-timing benchmark: plays the metronome through a private PulseAudio server with a null
// sink, records the sink's monitor and measures every click onset against the exact grid of the
// tempo. Prints figures; asserts nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MonitorRecorder.h"
#include "OnsetAnalysis.h"
#include "Player.h"
#include "PrivatePulse.h"
#include "platform/Clock.h"

namespace {

constexpr int kRate = 48000;

struct Scenario {
    const char* name;
    int tempo;
    int pattern;
    int divisor;
};

pid_t StartBusyCore() {
    const pid_t pid = fork();
    if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
    }
    return pid;
}

struct ChildResult {
    platform::Moment key = 0;
    std::string stats;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double cpuShare = -1;  // of one core while clicking, as the player measured it
    std::string threads;   // the same by thread
    long rssStartKb = 0;   // resident memory when the clicks started and when they stopped
    long rssEndKb = 0;
};

struct Run {
    Scenario scenario;
    bool busy;
    ChildResult child;
    std::size_t from, to;
};
std::vector<Run> runs_;

bool gSdl = false;
std::string gDumpDir;  // where to write each run's onsets, when given  // play through SDL2 (its PulseAudio driver) instead of libpulse

ChildResult RunChild(const char* self, const Scenario& s, double seconds, const std::string& server) {
    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0) return result;
    const platform::Moment started = platform::Now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        setenv("PULSE_SERVER", server.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string tempo = std::to_string(s.tempo);
        const std::string pattern = std::to_string(s.pattern);
        const std::string secs = std::to_string(seconds);
        execl(self, self, "--player", tempo.c_str(), pattern.c_str(), secs.c_str(),
              gSdl ? "--sdl" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wallSeconds = double(platform::Now() - started) / 1e9;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::size_t pos = output.find("KEY ");
    if (pos != std::string::npos) result.key = std::strtoll(output.c_str() + pos + 4, nullptr, 10);
    pos = output.find("CPU ");
    if (pos != std::string::npos) result.cpuShare = std::strtod(output.c_str() + pos + 4, nullptr);
    pos = output.find("THREADS");
    if (pos != std::string::npos) result.threads = output.substr(pos + 8, output.find('\n', pos) - pos - 8);
    pos = output.find("MEM ");
    if (pos != std::string::npos) {
        char* end = nullptr;
        result.rssStartKb = std::strtol(output.c_str() + pos + 4, &end, 10);
        result.rssEndKb = std::strtol(end, nullptr, 10);
    }
    pos = output.find("STATS ");
    if (pos != std::string::npos) result.stats = output.substr(pos + 6, output.find('\n', pos) - pos - 6);
    return result;
}

void Measure(const char* self, const Scenario& s, bool busy, double seconds, PrivatePulse& pulse,
             MonitorRecorder& recorder) {
    const std::size_t from = recorder.Mark();
    const pid_t load = busy ? StartBusyCore() : -1;
    const ChildResult child = RunChild(self, s, seconds, pulse.ServerAddress());
    if (load > 0) {
        kill(load, SIGKILL);
        waitpid(load, nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t to = recorder.Mark();
    // The recorder runs for the whole benchmark; each run is judged on its own stretch.
    runs_.push_back({s, busy, child, from, to});
}

void Report(const Run& run, const MonitorRecorder& recorder) {
    const Scenario& s = run.scenario;
    const std::vector<float> samples(recorder.Samples().begin() + std::ptrdiff_t(run.from),
                                     recorder.Samples().begin() + std::ptrdiff_t(run.to));
    const double period = 60.0 * kRate / (double(s.tempo) * s.divisor);
    const auto onsets = FindOnsets(samples, 0.02f, kRate / 100);
    const GridReport r = MeasureAgainstGrid(onsets, period);
    if (!gDumpDir.empty()) {
        // Every onset with its distance from the grid through the first one, for plotting.
        const std::string path = gDumpDir + "/" + std::to_string(s.tempo) + "-" +
                                 std::to_string(s.pattern) + (run.busy ? "-busy" : "-idle") + ".csv";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fprintf(f, "click,sample,offset_from_first_grid\n");
            for (std::size_t i = 0; i < onsets.size(); ++i) {
                const double k = std::round(double(onsets[i] - onsets[0]) / period);
                std::fprintf(f, "%.0f,%lld,%.2f\n", k, static_cast<long long>(onsets[i]),
                             double(onsets[i] - onsets[0]) - k * period);
            }
            std::fclose(f);
        }
    }
    const platform::Moment firstSample =
        recorder.FirstSampleMoment() + platform::Moment(double(run.from) * 1e9 / kRate);
    const double firstClickMs =
        r.firstOnset < 0 || run.child.key == 0
            ? -1
            : double(firstSample + platform::Moment(double(r.firstOnset) * 1e9 / kRate) -
                     run.child.key) / 1e6;
    const double toMs = 1000.0 / kRate;
    std::printf(
        "%-18s %-4s clicks %5zu/%-5zu error p50 %.1f p99 %.1f max %.1f samples "
        "(%.3f/%.3f/%.3f ms)  drift %+.2f ppm  first click %.0f ms  cpu %.2f%% of a core  [%s]\n",
        s.name, run.busy ? "busy" : "idle", r.found, r.expected, r.p50, r.p99, r.max,
        r.p50 * toMs, r.p99 * toMs, r.max * toMs, r.driftPpm, firstClickMs,
        100.0 * run.child.cpuShare, run.child.stats.c_str());
    std::printf("%23s cpu by thread:%s\n", "", run.child.threads.c_str());
    std::printf("%23s resident memory: %.1f MB when started, %.1f MB when stopped\n", "",
                double(run.child.rssStartKb) / 1024, double(run.child.rssEndKb) / 1024);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--player") == 0) {
        return RunPlayer(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]), argc, argv);
    }
    double seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--dump") == 0) gDumpDir = argv[i + 1];
    }
    bool soak = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sdl") == 0) gSdl = true;
        // The long run only: the fastest clicks with the other core busy.
        if (std::strcmp(argv[i], "--soak") == 0) soak = true;
    }
    PrivatePulse pulse;
    if (!pulse.Start(kRate)) {
        std::fprintf(stderr, "could not start a private PulseAudio server (is pulseaudio installed?)\n");
        return 1;
    }
    std::printf("click timing, %.0f s per run, %d Hz null sink, %u cores, output through %s\n",
                seconds, kRate, std::thread::hardware_concurrency(), gSdl ? "SDL2" : "libpulse");
    const Scenario scenarios[] = {{"120 bpm 4/4", 120, 2, 1},
                                  {"140 bpm 4/4", 140, 2, 1},
                                  {"208 bpm quadruple", 208, 8, 4}};
    MonitorRecorder recorder;
    if (!recorder.Start(pulse.ServerAddress(), "bench.monitor", kRate)) {
        std::fprintf(stderr, "could not record the null sink's monitor\n");
        return 1;
    }
    // A fresh null sink runs with a latency of seconds until a stream asks for less; the
    // recorder does, and the sink needs a moment to follow before the first run.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (soak) {
        Measure(argv[0], scenarios[2], true, seconds, pulse, recorder);
    } else {
        for (const Scenario& s : scenarios) {
            for (bool busy : {false, true}) Measure(argv[0], s, busy, seconds, pulse, recorder);
        }
    }
    recorder.Stop();
    for (const Run& run : runs_) Report(run, recorder);
    pulse.Stop();
    return 0;
}
