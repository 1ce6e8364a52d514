// SPDX-License-Identifier: GPL-3.0-or-later
// Click-timing benchmark: plays the metronome through a private sound server (PulseAudio, or
// PipeWire with --pipewire) and measures every click onset.
//
// Steady (the default): the server's null sink, which runs on the system clock; its monitor is
// recorded and every onset measured against the exact grid of the tempo.
// Drifting (--drift PPM): a card whose clock runs PPM off CLOCK_MONOTONIC (DriftingCard.h): a
// pipe sink that we drain at the card's rate, or on PipeWire a sink node of ours that drives the
// graph at that rate; what the card plays is the recording, in the card's time. Onsets are measured
// against the straight grid that fits them best (the card's rate is no error of ours), and each
// click's heard moment against its moment on the grid, which is where the lamps show it.
//
// Practice (--practice trainer|muted): the null sink again, the player starting a practice run
// (count-in, tempo trainer, muted bars); every onset is measured against the moment the run's
// rules give its click (PracticePlan.h).
//
// Sync (--sync, with --drift on PulseAudio's pipe card): the player joins a Link session that a
// peer of ours holds, which changes the tempo twice during the run and samples the session's
// timeline; every click, as the card played it, is measured against the session's beat grid as it
// stood at that moment (SyncGrid.h). Link finds peers by multicast, so this runs inside a private
// network namespace (tests/platform/in-private-network.sh).
//
// Prints figures; asserts nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DriftingCard.h"
#include "MonitorRecorder.h"
#include "OnsetAnalysis.h"
#include "Player.h"
#include "PracticePlan.h"
#include "PrivatePipeWire.h"
#include "PrivatePulse.h"
#include "ServerControl.h"
#ifdef ZUMBIRA_BENCH_PIPEWIRE
#include "PipeWireCard.h"
#endif
#include "SinkProbe.h"
#include "SyncGrid.h"
#include "SyncPeer.h"
#include "platform/Clock.h"

namespace {

constexpr int kRate = 48000;

struct Scenario {
    const char* name;
    const char* key;  // what --scenario takes
    int tempo;
    int pattern;
    int divisor;
    int beatsPerBar;
};

const Scenario kScenarios[] = {{"120 bpm 4/4", "120", 120, 2, 1, 4},
                               {"140 bpm 4/4", "140", 140, 2, 1, 4},
                               {"208 bpm quadruple", "208", 208, 8, 4, 4}};

// The sync run's tempo changes, a third and two thirds of the way through: fractional, so that
// a click placed at a rounded tempo shows.
constexpr double kSyncTempoUp = 7.3;
constexpr double kSyncTempoDown = -5.1;
// How many clicks after each change are judged on their own.
constexpr std::size_t kClicksAfterChange = 4;
// How long the peers may take to find each other.
constexpr platform::Moment kPeerWait = 15 * platform::kNsPerSecond;

// At 120 bpm 4/4, as the steady default; the trainer starts lower and climbs past it.
const PracticeScenario kPracticeScenarios[] = {
    {"trainer", 120, 2, 4, 1, true, 100, 120, 5, 2, false, 2, 1},
    {"muted", 120, 2, 4, 0, false, 0, 0, 0, 0, true, 2, 1}};

// The name of the drifting card's sink.
constexpr const char* kCardSink = "card";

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
    platform::Moment keyEnd = 0;
    platform::Moment stop = 0;  // just before the stop command
    std::string stats;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double cpuShare = -1;  // of one core while clicking, as the player measured it
    std::string threads;   // the same by thread
    long rssStartKb = 0;   // resident memory when the clicks started and when they stopped
    long rssEndKb = 0;
    // With sync: how long our peer waited to see the player, whether the player saw its peer
    // and how long after "GO"; no peer at all means no run.
    double peerWaitMs = -1;
    int linkSeen = -1;
    double linkWaitMs = -1;
    bool noPeer = false;
};

struct Run {
    Scenario scenario;
    const PracticeScenario* practice;  // null: the plain clicks
    bool busy;
    ChildResult child;
    std::size_t from, to;
    std::vector<double> sinkLatencies;           // ms, drifting card only
    std::vector<GridSample> grid;                // sync only: the session's timeline, sampled
    std::vector<SyncPeer::Change> tempoChanges;  // sync only: the ones our peer made
};
std::vector<Run> runs_;

bool gSdl = false;     // play through SDL2 (its PulseAudio driver) instead of libpulse
bool gSync = false;    // the player follows a Link session of our peer's
std::string gDumpDir;  // where to write each run's onsets, when given

// DIR/<name>.csv with its header line written, or nullptr without --dump (a file that cannot
// be made is said on stderr).
std::FILE* OpenDump(const std::string& name, const char* header) {
    if (gDumpDir.empty()) return nullptr;
    const std::string path = gDumpDir + "/" + name + ".csv";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "could not write %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    std::fprintf(file, "%s\n", header);
    return file;
}

// How the dump files name a run: "<tempo>-<pattern>-idle" or "-busy".
std::string RunName(const Run& run) {
    return std::to_string(run.scenario.tempo) + "-" + std::to_string(run.scenario.pattern) +
           (run.busy ? "-busy" : "-idle");
}

// Where a run's samples come from: the null sink's monitor, or the drifting card.
struct Recording {
    MonitorRecorder* monitor = nullptr;
    DriftingCard* card = nullptr;
    std::size_t Mark() const {
        return card != nullptr ? std::size_t(card->Mark()) : monitor->Mark();
    }
};

// With `peer`, the player joins its session: it is told to begin once the peer sees it, and the
// peer's tempo changes are timed from the start command.
ChildResult RunChild(const char* self, const Scenario& s, const PracticeScenario* practice,
                     double seconds, const std::string& server, SyncPeer* peer) {
    const int tempo = practice != nullptr ? practice->tempo : s.tempo;
    const int pattern = practice != nullptr ? practice->pattern : s.pattern;
    std::vector<std::string> args = {self, "--player", std::to_string(tempo),
                                     std::to_string(pattern), std::to_string(seconds)};
    if (gSdl) args.push_back("--sdl");
    if (peer != nullptr) args.push_back("--link");
    if (practice != nullptr) {
        args.insert(args.end(), {"--count-in", std::to_string(practice->countInBars)});
        if (practice->trainer) {
            args.insert(args.end(), {"--trainer", std::to_string(practice->trainerStart),
                                     std::to_string(practice->trainerTarget),
                                     std::to_string(practice->trainerStep),
                                     std::to_string(practice->trainerEvery)});
        }
        if (practice->muted) {
            args.insert(args.end(), {"--muted", std::to_string(practice->playBars),
                                     std::to_string(practice->muteBars)});
        }
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    int go[2] = {-1, -1};  // the player's stdin, with sync
    ChildResult result;
    if (pipe(fds) != 0) return result;
    if (peer != nullptr && pipe(go) != 0) return result;
    const platform::Moment started = platform::Now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        if (peer != nullptr) {
            dup2(go[0], 0);
            close(go[1]);
        }
        setenv("PULSE_SERVER", server.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(self, argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (peer != nullptr) {
        close(go[0]);
        const platform::Moment waitFrom = platform::Now();
        while (peer->Peers() < 1 && platform::Now() - waitFrom < kPeerWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result.noPeer = peer->Peers() < 1;
        result.peerWaitMs = double(platform::Now() - waitFrom) / 1e6;
        // Without a peer the player sees its stdin end and closes before it starts.
        if (!result.noPeer && write(go[1], "GO\n", 3) != 3) result.noPeer = true;
        close(go[1]);
    }
    std::string output;
    char buffer[512];
    ssize_t n;
    bool changesTimed = false;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, std::size_t(n));
        const std::size_t keyEnd = output.find("KEYEND ");
        if (peer != nullptr && !changesTimed && keyEnd != std::string::npos &&
            output.find('\n', keyEnd) != std::string::npos) {
            changesTimed = true;
            const auto key =
                platform::Moment(std::strtoll(output.c_str() + keyEnd + 7, nullptr, 10));
            const auto third = platform::Moment(seconds / 3 * 1e9);
            peer->ChangeTempoAt(key + third, s.tempo + kSyncTempoUp);
            peer->ChangeTempoAt(key + 2 * third, s.tempo + kSyncTempoDown);
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wallSeconds = double(platform::Now() - started) / 1e9;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::size_t pos = output.find("KEY ");
    if (pos != std::string::npos) result.key = std::strtoll(output.c_str() + pos + 4, nullptr, 10);
    pos = output.find("KEYEND ");
    if (pos != std::string::npos)
        result.keyEnd = std::strtoll(output.c_str() + pos + 7, nullptr, 10);
    pos = output.find("STOP ");
    if (pos != std::string::npos) result.stop = std::strtoll(output.c_str() + pos + 5, nullptr, 10);
    pos = output.find("CPU ");
    if (pos != std::string::npos) result.cpuShare = std::strtod(output.c_str() + pos + 4, nullptr);
    pos = output.find("THREADS");
    if (pos != std::string::npos)
        result.threads = output.substr(pos + 8, output.find('\n', pos) - pos - 8);
    pos = output.find("MEM ");
    if (pos != std::string::npos) {
        char* end = nullptr;
        result.rssStartKb = std::strtol(output.c_str() + pos + 4, &end, 10);
        result.rssEndKb = std::strtol(end, nullptr, 10);
    }
    pos = output.find("STATS ");
    if (pos != std::string::npos)
        result.stats = output.substr(pos + 6, output.find('\n', pos) - pos - 6);
    pos = output.find("LINK ");
    if (pos != std::string::npos) {
        char* end = nullptr;
        result.linkSeen = int(std::strtol(output.c_str() + pos + 5, &end, 10));
        result.linkWaitMs = std::strtod(end, nullptr);
    }
    return result;
}

// False when a sync run found no peer: there is nothing to measure.
bool Measure(const char* self, const Scenario& s, const PracticeScenario* practice, bool busy,
             double seconds, const SoundServer& server, const Recording& recording) {
    const std::size_t from = recording.Mark();
    SinkProbe probe;
    if (recording.card != nullptr) probe.Start(server.ServerAddress(), kCardSink);
    // On the network before the player, so the session starts at the scenario's tempo.
    std::unique_ptr<SyncPeer> peer;
    if (gSync) {
        peer = std::make_unique<SyncPeer>(s.tempo, s.beatsPerBar, seconds + 30);
        peer->Start();
    }
    const pid_t load = busy ? StartBusyCore() : -1;
    const ChildResult child =
        RunChild(self, s, practice, seconds, server.ServerAddress(), peer.get());
    if (load > 0) {
        kill(load, SIGKILL);
        waitpid(load, nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t to = recording.Mark();
    // The recording runs for the whole benchmark; each run is judged on its own stretch.
    runs_.push_back({s, practice, busy, child, from, to, probe.Stop(), {}, {}});
    if (peer != nullptr) {
        peer->Stop();
        runs_.back().grid = peer->Samples();
        runs_.back().tempoChanges = peer->Changes();
    }
    return !child.noPeer;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

void PrintChildLines(const Run& run) {
    std::printf("%23s cpu by thread:%s\n", "", run.child.threads.c_str());
    std::printf("%23s resident memory: %.1f MB when started, %.1f MB when stopped\n", "",
                double(run.child.rssStartKb) / 1024, double(run.child.rssEndKb) / 1024);
}

// What the card and its sink did during a run's clicks (onsets counted from card frame `from`),
// and the player's own figures.
void PrintCardLines(const Run& run, const DriftingCard& card, std::size_t from,
                    const std::vector<std::int64_t>& onsets) {
    // Silence the card played between the first and the last click: the sink (or, on a loaded
    // machine, the card's own thread) fell behind, and everything after it sounds that much later.
    std::int64_t starved = 0, gaps = 0, largest = 0, largestAt = 0;
    if (!onsets.empty()) {
        const std::int64_t begin = std::int64_t(from) + onsets.front();
        const std::int64_t end = std::int64_t(from) + onsets.back();
        for (const auto& gap : card.Starvations()) {
            const std::int64_t frames = std::max<std::int64_t>(
                0, std::min(end, gap.frame + gap.frames) - std::max(begin, gap.frame));
            if (frames == 0) continue;
            starved += frames;
            ++gaps;
            if (frames > largest) {
                largest = frames;
                largestAt = gap.frame;
            }
        }
    }
    std::vector<double> latencies = run.sinkLatencies;
    std::sort(latencies.begin(), latencies.end());
    std::printf("%23s card starved %lld frames during the clicks", "",
                static_cast<long long>(starved));
    if (gaps > 0) {
        std::printf(" (%lld gaps, the largest %lld frames at %.3f s after the start command)",
                    static_cast<long long>(gaps), static_cast<long long>(largest),
                    double(card.FrameMoment(double(largestAt)) - run.child.key) / 1e9);
    }
    std::printf("; sink latency while playing ");
    if (latencies.empty()) {
        std::printf("not read");
    } else {
        std::printf("%.1f / %.1f / %.1f ms (min / median / max of %zu)", latencies.front(),
                    Median(latencies), latencies.back(), latencies.size());
    }
    std::printf("; start command %.2f ms\n", double(run.child.keyEnd - run.child.key) / 1e6);
    PrintChildLines(run);
    std::fflush(stdout);
}

// A run on the drifting card: onsets against their best straight grid, and each click's heard
// moment (when the card played its onset frame) against its moment on the tempo's exact grid.
// The card's onsets from the start command on (the sounds the program plays when it starts are
// left out), counted from the frame `from`.
struct CardOnsets {
    std::size_t from;
    std::vector<std::int64_t> onsets;
};

CardOnsets FindCardOnsets(const Run& run, const DriftingCard& card) {
    std::size_t from = run.from;
    if (run.child.key != 0) {
        from = std::clamp(std::size_t(std::max<std::int64_t>(0, card.FrameAt(run.child.key))),
                          run.from, run.to);
    }
    const std::vector<float> samples(card.Samples().begin() + std::ptrdiff_t(from),
                                     card.Samples().begin() + std::ptrdiff_t(run.to));
    return {from, FindOnsets(samples, 0.02f, kRate / 100)};
}

void ReportDrifting(const Run& run, const DriftingCard& card, double ppm) {
    const Scenario& s = run.scenario;
    const auto [from, onsets] = FindCardOnsets(run, card);
    const double periodFrames = 60.0 * kRate / (double(s.tempo) * s.divisor);
    const double periodNs = 60.0e9 / (double(s.tempo) * s.divisor);
    const LineFitReport r = FitStraightGrid(onsets, periodFrames);
    // The first click sounds at the start command, so the first onset is click 0 of the grid.
    std::vector<double> heardMs(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const platform::Moment heard = card.FrameMoment(double(from) + double(onsets[i]));
        const double moment = double(run.child.key) + double(r.clickNumbers[i]) * periodNs;
        heardMs[i] = (double(heard) - moment) / 1e6;
    }
    double heardMedian = 0, heardSpread = 0;
    if (!heardMs.empty() && run.child.key != 0) {
        const auto [low, high] = std::minmax_element(heardMs.begin(), heardMs.end());
        heardMedian = Median(heardMs);
        heardSpread = *high - *low;
    }
    if (std::FILE* f = OpenDump(RunName(run) + "-drift",
                                "click,sample,offset_from_line,heard_minus_moment_ms")) {
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            std::fprintf(f, "%lld,%lld,%.2f,%.3f\n", static_cast<long long>(r.clickNumbers[i]),
                         static_cast<long long>(onsets[i]), r.residuals[i], heardMs[i]);
        }
        std::fclose(f);
    }
    const double toMs = 1000.0 / kRate;
    std::printf(
        "%-18s %-4s clicks %5zu/%-5zu missed %zu extra %zu  "
        "off the straight grid p50 %.1f p99 %.1f max %.1f samples (%.3f/%.3f/%.3f ms), "
        "largest step %.1f  spacing %+.1f ppm (card %+.0f)  "
        "heard - moment median %.1f ms, max-min %.2f ms  cpu %.2f%% of a core  [%s]\n",
        s.name, run.busy ? "busy" : "idle", r.found, r.expected, r.missed, r.extra, r.p50, r.p99,
        r.max, r.p50 * toMs, r.p99 * toMs, r.max * toMs, r.largestStep, r.spacingPpm, ppm,
        heardMedian, heardSpread, 100.0 * run.child.cpuShare, run.child.stats.c_str());
    PrintCardLines(run, card, from, onsets);
}

// A sync run: every click as the card played it against the session's grid of that moment.
void ReportSync(const Run& run, const DriftingCard& card, double ppm) {
    const Scenario& s = run.scenario;
    const auto [from, onsets] = FindCardOnsets(run, card);
    std::vector<platform::Moment> heard;
    for (const std::int64_t onset : onsets)
        heard.push_back(card.FrameMoment(double(from) + double(onset)));
    const std::vector<GridPiece> grid = ReconstructGrid(run.grid, s.beatsPerBar);
    const SyncReport r =
        MeasureAgainstSession(grid, heard, s.divisor, s.beatsPerBar, kClicksAfterChange);
    const auto sinceKey = [&](platform::Moment at) { return double(at - run.child.key) / 1e9; };
    if (std::FILE* f = OpenDump("sync-" + RunName(run),
                                "card_frame,heard_s_after_start_command,grid_point,beat,distance_ms")) {
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            std::fprintf(f, "%lld,%.6f,%lld,%.6f,%.4f\n",
                         static_cast<long long>(std::int64_t(from) + onsets[i]),
                         sinceKey(heard[i]), static_cast<long long>(r.gridPoints[i]),
                         BeatOnGrid(grid, heard[i]), r.distances[i]);
        }
        std::fclose(f);
    }
    std::printf(
        "%-18s %-4s sync, card %+.0f ppm: clicks %zu found, %zu on the grid from the first to the "
        "last, missed %zu extra %zu  off the session's grid p50 %.3f p99 %.3f max %.3f ms "
        "(signed median %+.3f ms)  first click %+.3f ms from a bar line, heard %.0f ms after the "
        "start command  cpu %.2f%% of a core  [%s]\n",
        s.name, run.busy ? "busy" : "idle", ppm, r.found, r.expected, r.missed, r.extra, r.all.p50,
        r.all.p99, r.all.max, r.all.median, r.firstFromBar,
        heard.empty() ? -1.0 : sinceKey(heard.front()) * 1e3, 100.0 * run.child.cpuShare,
        run.child.stats.c_str());
    for (std::size_t i = 0; i < r.changes.size(); ++i) {
        // The change our peer made that the grid shows here: the nearest in time.
        const SyncPeer::Change* made = nullptr;
        for (const SyncPeer::Change& change : run.tempoChanges) {
            if (made == nullptr ||
                std::llabs(change.at - r.changes[i]) < std::llabs(made->at - r.changes[i])) {
                made = &change;
            }
        }
        const DistanceFigures& a = r.afterChange[i];
        std::printf("%23s tempo change at %.3f s", "", sinceKey(r.changes[i]));
        if (made != nullptr) {
            std::printf(" (to %.1f bpm, made %+.3f ms from there)", made->bpm,
                        double(made->at - r.changes[i]) / 1e6);
        }
        std::printf(
            ": the %zu clicks after it p50 %.3f p99 %.3f max %.3f ms (signed median %+.3f ms)\n",
            a.clicks, a.p50, a.p99, a.max, a.median);
    }
    if (r.changes.size() != run.tempoChanges.size()) {
        std::printf("%23s our peer made %zu tempo changes, the grid shows %zu during the clicks\n",
                    "", run.tempoChanges.size(), r.changes.size());
    }
    std::printf(
        "%23s session grid: %zu samples, largest move during the clicks %.3f ms; peers found each "
        "other after %.0f ms (ours), the player's after %.0f ms from GO%s\n",
        "", run.grid.size(), r.largestGridJump, run.child.peerWaitMs, run.child.linkWaitMs,
        run.child.linkSeen == 1 ? "" : " (the player saw NO peer)");
    PrintCardLines(run, card, from, onsets);
}

// The clicks start at the start command; what sounded before it (the sounds the program plays
// when it starts) is left out.
std::size_t StartFrame(const Run& run, const MonitorRecorder& recorder) {
    if (run.child.key == 0) return run.from;
    const double keyFrame = double(run.child.key - recorder.FirstSampleMoment()) * kRate / 1e9;
    return std::clamp(std::size_t(std::max(0.0, keyFrame)), run.from, run.to);
}

std::string Describe(const PracticeScenario& p) {
    std::string text = "practice " + std::string(p.key) + " (count-in " +
                       std::to_string(p.countInBars) + ", " + std::to_string(p.beatsPerBar) + "/4";
    if (p.trainer) {
        text += ", " + std::to_string(p.trainerStart) + " -> " + std::to_string(p.trainerTarget) +
                " bpm by " + std::to_string(p.trainerStep) + " every " +
                std::to_string(p.trainerEvery) + " bars";
    } else {
        text += ", " + std::to_string(p.tempo) + " bpm";
    }
    if (p.muted) {
        text += ", " + std::to_string(p.playBars) + " bars played then " +
                std::to_string(p.muteBars) + " muted";
    }
    return text + ")";
}

// A practice run: every onset against the moment the run's rules give its click.
void ReportPractice(const Run& run, const MonitorRecorder& recorder) {
    const PracticeScenario& p = *run.practice;
    const std::size_t from = StartFrame(run, recorder);
    const std::vector<float> samples(recorder.Samples().begin() + std::ptrdiff_t(from),
                                     recorder.Samples().begin() + std::ptrdiff_t(run.to));
    const auto onsets = FindOnsets(samples, 0.02f, kRate / 100);
    // The plan's clock starts at the start command. Clicks due up to 50 ms before the stop
    // command were surely fired; one due closer to it may or may not have been.
    const double endSample =
        run.child.stop > run.child.keyEnd
            ? double(run.child.stop - run.child.keyEnd) * kRate / 1e9 - 0.050 * kRate
            : double(samples.size());
    const std::vector<PlannedClick> plan = PlanPracticeClicks(p, kRate, endSample + 2.0 * kRate);
    const PracticeReport r = MatchPractice(onsets, plan, endSample);
    if (std::FILE* f = OpenDump(std::string("practice-") + p.key + (run.busy ? "-busy" : "-idle"),
                                "sample,click,bar,beat,tempo,count_in,tempo_step,distance")) {
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            const std::int64_t k = r.clickOfOnset[i];
            const PlannedClick none{};
            const PlannedClick& c = k >= 0 ? plan[std::size_t(k)] : none;
            std::fprintf(f, "%lld,%lld,%lld,%d,%d,%d,%d,%.2f\n",
                         static_cast<long long>(onsets[i]), static_cast<long long>(k),
                         static_cast<long long>(c.bar), c.beat, c.tempo, c.countIn ? 1 : 0,
                         c.tempoStep ? 1 : 0, r.distance[i]);
        }
        std::fclose(f);
    }
    const double toMs = 1000.0 / kRate;
    const platform::Moment firstSample =
        recorder.FirstSampleMoment() + platform::Moment(double(from) * 1e9 / kRate);
    const double firstClickMs =
        r.found == 0 || run.child.key == 0
            ? -1
            : double(firstSample + platform::Moment(r.offset * 1e9 / kRate) - run.child.key) / 1e6;
    std::printf("%s %s\n", Describe(p).c_str(), run.busy ? "busy" : "idle");
    std::printf("%23s clicks %zu/%zu missed %zu extra %zu", "", r.found, r.expected, r.missed,
                r.extra);
    if (p.muted) std::printf(" (%zu in muted bars)", r.extraInMuted);
    if (p.countInBars > 0) std::printf("  count-in %zu/%zu", r.countInFound, r.countInExpected);
    std::printf("  off the plan p50 %.1f p99 %.1f max %.1f samples (%.3f/%.3f/%.3f ms)", r.p50,
                r.p99, r.max, r.p50 * toMs, r.p99 * toMs, r.max * toMs);
    if (p.trainer) {
        std::printf("  at the %zu tempo steps max %.1f samples (%.3f ms)", r.steps, r.largestAtStep,
                    r.largestAtStep * toMs);
    }
    std::printf(
        "\n%23s sink rate %+.1f ppm (taken out)  first click %.0f ms after the start command", "",
        r.driftPpm, firstClickMs);
    if (r.afterEnd > 0) std::printf(", %zu onsets at or after the stop left out", r.afterEnd);
    std::printf("  cpu %.2f%% of a core  [%s]\n", 100.0 * run.child.cpuShare,
                run.child.stats.c_str());
    PrintChildLines(run);
    std::fflush(stdout);
}

void Report(const Run& run, const MonitorRecorder& recorder) {
    if (run.practice != nullptr) {
        ReportPractice(run, recorder);
        return;
    }
    const Scenario& s = run.scenario;
    const std::size_t from = StartFrame(run, recorder);
    const std::vector<float> samples(recorder.Samples().begin() + std::ptrdiff_t(from),
                                     recorder.Samples().begin() + std::ptrdiff_t(run.to));
    const double period = 60.0 * kRate / (double(s.tempo) * s.divisor);
    const auto onsets = FindOnsets(samples, 0.02f, kRate / 100);
    const GridReport r = MeasureAgainstGrid(onsets, period);
    // Every onset with its distance from the grid through the first one, for plotting.
    if (std::FILE* f = OpenDump(RunName(run), "click,sample,offset_from_first_grid")) {
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            const double k = std::round(double(onsets[i] - onsets[0]) / period);
            std::fprintf(f, "%.0f,%lld,%.2f\n", k, static_cast<long long>(onsets[i]),
                         double(onsets[i] - onsets[0]) - k * period);
        }
        std::fclose(f);
    }
    const platform::Moment firstSample =
        recorder.FirstSampleMoment() + platform::Moment(double(from) * 1e9 / kRate);
    const double firstClickMs =
        r.firstOnset < 0 || run.child.key == 0
            ? -1
            : double(firstSample + platform::Moment(double(r.firstOnset) * 1e9 / kRate) -
                     run.child.key) /
                  1e6;
    const double toMs = 1000.0 / kRate;
    std::printf(
        "%-18s %-4s clicks %5zu/%-5zu error p50 %.1f p99 %.1f max %.1f samples "
        "(%.3f/%.3f/%.3f ms)  drift %+.2f ppm  first click %.0f ms  cpu %.2f%% of a core  [%s]\n",
        s.name, run.busy ? "busy" : "idle", r.found, r.expected, r.p50, r.p99, r.max, r.p50 * toMs,
        r.p99 * toMs, r.max * toMs, r.driftPpm, firstClickMs, 100.0 * run.child.cpuShare,
        run.child.stats.c_str());
    PrintChildLines(run);
    std::fflush(stdout);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: click_timing [--seconds N] [--pipewire] [--drift PPM [--card pipe|node]]\n"
                 "                    [--card-step MS]\n"
                 "                    [--scenario 120|140|208] [--idle] [--busy] [--soak] [--sdl]\n"
                 "                    [--practice trainer|muted] [--dump DIR]\n"
                 "       click_timing --sync --drift PPM [--card-step MS] [--scenario 120|140|208]\n"
                 "                    [--seconds N]\n"
                 "                    (inside tests/platform/in-private-network.sh)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--player") == 0) {
        return RunPlayer(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]), argc, argv);
    }
    double seconds = 60;
    std::optional<double> drift;  // ppm of the drifting card, when it replaces the null sink
    const Scenario* only = nullptr;
    const PracticeScenario* practice = nullptr;
    bool pipewire = false, soak = false, idleOnly = false, busyOnly = false;
    // What the drifting card is made of: the pipe sink, or (PipeWire only) a driver node of ours.
    std::string cardKind;
    // How often the pipe card takes frames out of its FIFO, in ms.
    int cardStepMs = int(PipeCard::kStep / platform::kNsPerMs);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--dump" && hasValue) {
            gDumpDir = argv[++i];
        } else if (arg == "--drift" && hasValue) {
            drift = std::atof(argv[++i]);
        } else if (arg == "--scenario" && hasValue) {
            const std::string key = argv[++i];
            for (const Scenario& s : kScenarios) {
                if (key == s.key) only = &s;
            }
            if (only == nullptr) {
                Usage();
                return 2;
            }
        } else if (arg == "--practice" && hasValue) {
            const std::string key = argv[++i];
            for (const PracticeScenario& p : kPracticeScenarios) {
                if (key == p.key) practice = &p;
            }
            if (practice == nullptr) {
                Usage();
                return 2;
            }
        } else if (arg == "--card" && hasValue) {
            cardKind = argv[++i];
            if (cardKind != "pipe" && cardKind != "node") {
                Usage();
                return 2;
            }
        } else if (arg == "--card-step" && hasValue) {
            cardStepMs = std::atoi(argv[++i]);
            if (cardStepMs < 1 || cardStepMs > 20) {
                Usage();
                return 2;
            }
        } else if (arg == "--sdl") {
            gSdl = true;
        } else if (arg == "--sync") {
            gSync = true;
        } else if (arg == "--pipewire") {
            pipewire = true;
        } else if (arg == "--soak") {
            // The long run only: the fastest clicks with the other core busy.
            soak = true;
        } else if (arg == "--idle") {
            idleOnly = true;
        } else if (arg == "--busy") {
            busyOnly = true;
        } else {
            Usage();
            return 2;
        }
    }
    if (gSync) {
        // The card's frames give each click's heard moment, which the session's grid judges;
        // the null sink's monitor has no such mapping, and PipeWire's pipe sink does not follow
        // its reader (PipeWireCard.h).
        if (!drift || pipewire || (!cardKind.empty() && cardKind != "pipe") ||
            practice != nullptr) {
            std::fprintf(stderr,
                         "--sync needs --drift PPM on PulseAudio's pipe card: no --pipewire, "
                         "--card node or --practice\n");
            return 2;
        }
    }
    // Which runs: every scenario idle and busy; one scenario (--scenario) idle unless --busy
    // asks for the other core busy; --idle / --busy narrow the whole table the same way.
    if (soak) {
        only = &kScenarios[2];
        busyOnly = true;
    }
    if (practice != nullptr) {
        // A practice run sets its own tempo and is measured against its plan on the null sink.
        if (drift || (only != nullptr && only != &kScenarios[0])) {
            std::fprintf(stderr, "--practice runs 120 bpm 4/4 on the null sink only\n");
            return 2;
        }
        only = &kScenarios[0];
    }
    std::vector<std::pair<const Scenario*, bool>> plan;
    for (const Scenario& s : kScenarios) {
        if (only != nullptr && only != &s) continue;
        // Sync runs the two ends of the table unless one scenario is asked for.
        if (gSync && only == nullptr && &s == &kScenarios[1]) continue;
        const bool idle = idleOnly || !busyOnly;
        const bool busy = busyOnly || (!idleOnly && only == nullptr && !gSync);
        if (idle) plan.push_back({&s, false});
        if (busy) plan.push_back({&s, true});
    }

    // PipeWire's pipe sink does not follow its reader (PipeWireCard.h), so there the card is a
    // node of ours unless asked otherwise; PulseAudio's follows, and a node needs PipeWire.
    if (cardKind.empty()) cardKind = pipewire ? "node" : "pipe";
    if (cardKind == "node" && !pipewire) {
        std::fprintf(stderr, "--card node needs --pipewire\n");
        return 2;
    }
#ifndef ZUMBIRA_BENCH_PIPEWIRE
    if (drift && cardKind == "node") {
        std::fprintf(stderr,
                     "this build has no PipeWire card (install libpipewire-0.3-dev and "
                     "reconfigure), or use --card pipe\n");
        return 2;
    }
#endif
    std::unique_ptr<SoundServer> server;
    if (pipewire) {
        server = std::make_unique<PrivatePipeWire>();
    } else {
        server = std::make_unique<PrivatePulse>();
    }
    // The drifting card's sink keeps only a few milliseconds queued, as a card does; the
    // server must then refill it in time on a busy machine, as a desktop's server does with
    // real-time threads.
    server->SetRealtime(drift.has_value());
    if (!server->Start(kRate)) {
        std::fprintf(stderr, "could not start a private %s server (%s)\n", server->Kind(),
                     pipewire ? "are pipewire, pipewire-pulse, wireplumber and dbus installed?"
                              : "is pulseaudio installed?");
        return 1;
    }
    const std::string serverName = ServerControl(server->ServerAddress()).ServerName();
    MonitorRecorder recorder;
    std::unique_ptr<DriftingCard> card;
    Recording recording;
    if (drift) {
        // The card runs from before its sink exists, as a card would; its recording must hold
        // every run and the pauses between them.
        const double reserve = double(plan.size()) * (seconds + 5) + 30;
        ServerControl control(server->ServerAddress());
        bool ok = false;
        if (cardKind == "node") {
#ifdef ZUMBIRA_BENCH_PIPEWIRE
            auto node = std::make_unique<PipeWireCard>();
            ok = node->Create(server->RuntimeDir(), kCardSink, kRate, *drift, reserve);
            card = std::move(node);
            card->Start();
            // The node reaches the pulse server's list of sinks through the session manager.
            for (int i = 0; ok && i < 100 && !control.Sink(kCardSink); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ok = ok && control.SetDefaultSink(kCardSink);
#endif
            if (!ok) std::fprintf(stderr, "could not make the drifting card's PipeWire node\n");
        } else {
            auto pipe = std::make_unique<PipeCard>();
            const std::string fifo = server->Dir() + "/card.fifo";
            ok = pipe->Create(fifo, kRate, *drift, reserve, cardStepMs * platform::kNsPerMs);
            card = std::move(pipe);
            card->Start();
            const std::string args = std::string("sink_name=") + kCardSink + " file=" + fifo +
                                     " format=float32le rate=" + std::to_string(kRate) +
                                     " channels=1 use_system_clock_for_timing=no";
            ok = ok && control.LoadModule("module-pipe-sink", args) &&
                 control.SetDefaultSink(kCardSink);
            if (ok && !pipewire && !server->MakeThreadRealtime("pipe-sink")) {
                std::fprintf(stderr, "note: the pipe sink's thread is not real-time\n");
            }
            if (!ok) std::fprintf(stderr, "could not load module-pipe-sink %s\n", args.c_str());
        }
        if (!ok) return 1;
        recording.card = card.get();
    } else {
        if (!recorder.Start(server->ServerAddress(), server->SteadySink() + ".monitor", kRate)) {
            std::fprintf(stderr, "could not record the null sink's monitor\n");
            return 1;
        }
        recording.monitor = &recorder;
    }
    if (drift) {
        std::printf(
            "click timing, %.0f s per run, %s (%s), card at %+.1f ppm (%.3f Hz): %s, %u "
            "cores, output through %s\n",
            seconds, server->Kind(), serverName.c_str(), *drift, card->FramesPerSecond(),
            card->Describe().c_str(), std::thread::hardware_concurrency(),
            gSdl ? "SDL2" : "libpulse");
        if (gSync) {
            std::printf(
                "Link sync: our peer holds the session at the scenario's tempo, changes it by "
                "%+.1f bpm a third of the way through and to %+.1f bpm two thirds of the way, and "
                "samples its timeline every %lld ms\n",
                kSyncTempoUp, kSyncTempoDown,
                static_cast<long long>(SyncPeer::kSampleStep / platform::kNsPerMs));
        }
    } else {
        std::printf(
            "click timing, %.0f s per run, %s (%s), %d Hz null sink, %u cores, output "
            "through %s\n",
            seconds, server->Kind(), serverName.c_str(), kRate, std::thread::hardware_concurrency(),
            gSdl ? "SDL2" : "libpulse");
    }
    std::fflush(stdout);
    // A fresh null sink runs with a latency of seconds until a stream asks for less; the
    // recorder does, and the sink needs a moment to follow before the first run.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (const auto& [scenario, busy] : plan) {
        if (!Measure(argv[0], *scenario, practice, busy, seconds, *server, recording)) {
            std::fprintf(stderr,
                         "our Link peer saw no other peer within %lld s: run the benchmark inside "
                         "tests/platform/in-private-network.sh, whose loopback carries multicast\n",
                         static_cast<long long>(kPeerWait / platform::kNsPerSecond));
            if (card) card->Stop();
            server->Stop();
            return 1;
        }
    }
    if (drift) {
        card->Stop();
        for (const Run& run : runs_) {
            if (gSync) {
                ReportSync(run, *card, *drift);
            } else {
                ReportDrifting(run, *card, *drift);
            }
        }
        std::vector<platform::Moment> late = card->WakeLateness();
        if (!late.empty()) {
            std::sort(late.begin(), late.end());
            std::printf(
                "card thread (%s) woke after its deadlines by p50 %.3f p99 %.3f max %.3f ms",
                card->Realtime() ? "real-time" : "NOT real-time",
                double(late[late.size() / 2]) / 1e6,
                double(late[std::size_t(double(late.size()) * 0.99)]) / 1e6,
                double(late.back()) / 1e6);
        }
        const std::string summary = card->Summary();
        std::printf("%s%s\n", summary.empty() ? "" : "; card: ", summary.c_str());
    } else {
        recorder.Stop();
        for (const Run& run : runs_) Report(run, recorder);
    }
    server->Stop();
    return 0;
}
