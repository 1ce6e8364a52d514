// SPDX-License-Identifier: GPL-3.0-or-later
#include "PipeWireCard.h"

#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// While the graph has not told its quantum yet: PipeWire's default.
constexpr std::uint32_t kDefaultQuantum = 1024;
}  // namespace

bool PipeWireCard::Create(const std::string& runtimeDir, const std::string& name, int rate,
                          double ppm, double reserveSeconds) {
    rate_ = rate;
    // Cycles of a quantum; the deadlines are the cycles' starts.
    Prepare(rate, ppm, reserveSeconds, platform::Moment(kDefaultQuantum) * 1'000'000'000 / rate);
    // Fills the recording out to its whole reserved capacity with zeros, so the data thread can
    // copy into any index below size() without growing the vector.
    samples_.assign(samples_.capacity(), 0.0f);
    // graphTimes_ gets the same capacity as lateness_; OnProcess appends only while the size is
    // below capacity, so it never reallocates on the data thread.
    graphTimes_.reserve(lateness_.capacity());
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("bench-card", nullptr);
    if (loop_ == nullptr) return false;
    // The real-time client configuration: the thread that takes each quantum from the graph
    // is part of the card too.
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (context_ == nullptr || pw_thread_loop_start(loop_) < 0) return false;

    // Once started, the loop runs on its own thread, so every call below on the context, core and
    // stream is made with the loop locked.
    pw_thread_loop_lock(loop_);
    // The private server's socket is found through the runtime folder; ours only, for the
    // moment of connecting, so nothing else of this process is pointed at it.
    const char* previous = std::getenv("PIPEWIRE_RUNTIME_DIR");
    // The value is copied because the pointer getenv returns may not survive the setenv that
    // follows.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("PIPEWIRE_RUNTIME_DIR", runtimeDir.c_str(), 1);
    core_ = pw_context_connect(context_, nullptr, 0);
    // Restores the variable exactly as it was before, set to the old value or unset.
    if (previous != nullptr) {
        setenv("PIPEWIRE_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("PIPEWIRE_RUNTIME_DIR");
    }
    bool ok = core_ != nullptr;
    if (ok) {
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME,
            name.c_str(), PW_KEY_NODE_DESCRIPTION, "Drifting card", PW_KEY_PRIORITY_DRIVER, "2000",
            PW_KEY_PRIORITY_SESSION, "2000", nullptr);
        // The node asks for the card's rate as a fraction, "1/48000" at 48 kHz.
        pw_properties_setf(props, PW_KEY_NODE_RATE, "1/%d", rate);
        stream_ = pw_stream_new(core_, "drifting card", props);
        ok = stream_ != nullptr;
    }
    if (ok) {
        // The table is static so it outlives the listener registration that points at it; the
        // lambda fills it once, on first use.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = OnProcess;
            e.io_changed = OnIoChanged;
            e.state_changed = OnStateChanged;
            return e;
        }();
        // this is the data pointer that each static callback casts back to the card.
        pw_stream_add_listener(stream_, &listener_, &events, this);
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = std::uint32_t(rate);
        info.channels = 1;
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
        // One offered format, 32-bit float mono at the card's rate, built into the stack buffer
        // above.
        const spa_pod* params[1] = {
            spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // An input stream is the sink side. DRIVER makes this node drive its graph, and RT_PROCESS
        // calls OnProcess on the data thread. Objects made before a failure stay set and are
        // released by Stop.
        ok = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY,
                               pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS |
                                               PW_STREAM_FLAG_RT_PROCESS),
                               params, 1) == 0;
    }
    pw_thread_loop_unlock(loop_);
    return ok;
}

std::string PipeWireCard::Describe() const {
    return "a PipeWire sink node of ours that drives its graph";
}

std::string PipeWireCard::Summary() const {
    std::string text = "quantum " + std::to_string(quantum_.load()) + " frames, " +
                       std::to_string(lateCycles_.load()) + " cycles delivered after they were due";
    if (!graphTimes_.empty()) {
        // A sorted copy gives the median as element size/2 (the upper middle for an even count);
        // the nanoseconds are shown as milliseconds.
        std::vector<platform::Moment> sorted = graphTimes_;
        std::sort(sorted.begin(), sorted.end());
        char line[128];
        std::snprintf(line, sizeof line,
                      ", each cycle's data came p50 %.3f max %.3f ms after its start",
                      double(sorted[sorted.size() / 2]) / 1e6, double(sorted.back()) / 1e6);
        text += line;
    }
    return text;
}

void PipeWireCard::OnIoChanged(void* self, std::uint32_t id, void* area, std::uint32_t) {
    if (id == SPA_IO_Position) {
        // The area's address is kept for Run, which writes each cycle's clock into it; a null area
        // is stored as well, and Run then only keeps time.
        static_cast<PipeWireCard*>(self)->position_.store(static_cast<spa_io_position*>(area));
    }
}

void PipeWireCard::OnStateChanged(void* self, pw_stream_state, pw_stream_state state, const char*) {
    // Run publishes and triggers cycles only while this reports the streaming state.
    static_cast<PipeWireCard*>(self)->streaming_.store(state == PW_STREAM_STATE_STREAMING);
}

void PipeWireCard::Start() {
    // Both stop_ and t0_ are set before the thread exists, so the thread sees them from its first
    // cycle.
    stop_.store(false);
    t0_ = platform::Now();
    thread_ = std::thread([this] { Run(); });
}

void PipeWireCard::Run() {
    BecomeRealtime();
    std::int64_t frame = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        spa_io_position* position = position_.load();
        // The graph's quantum is read fresh each cycle; until the server has filled in a duration,
        // the default is used.
        const std::uint32_t quantum = position != nullptr && position->clock.duration > 0
                                          ? std::uint32_t(position->clock.duration)
                                          : kDefaultQuantum;
        // The card sleeps until its own clock reaches this cycle's first frame, then records how
        // late it woke, up to the reserved capacity.
        const platform::Moment due = FrameMoment(double(frame));
        platform::SleepUntil(due);
        if (lateness_.size() < lateness_.capacity()) lateness_.push_back(platform::Now() - due);
        played_.store(frame, std::memory_order_release);
        if (position != nullptr && streaming_.load()) {
            // What a card's driver publishes at the start of a cycle: where the card is, when,
            // and how fast it runs against the monotonic clock.
            position->clock.nsec = std::uint64_t(due);
            position->clock.rate = SPA_FRACTION(1, std::uint32_t(rate_));
            position->clock.position = std::uint64_t(frame);
            position->clock.duration = quantum;
            position->clock.delay = quantum;
            // The ratio of the card's actual frame rate to its nominal rate.
            position->clock.rate_diff = framesPerSecond_ / double(rate_);
            // The start of the next cycle, one quantum of card frames later.
            position->clock.next_nsec = std::uint64_t(FrameMoment(double(frame + quantum)));
            quantum_ = quantum;
            // cycleFrames_ is stored before cycleFrame_, and OnProcess reads cycleFrame_ first and
            // then cycleFrames_.
            cycleFrames_.store(quantum);
            cycleFrame_.store(frame);
            pw_stream_trigger_process(stream_);
        }
        // The frame advances even when nothing was published, so the card keeps its own time while
        // the stream is not streaming.
        frame += quantum;
    }
}

void PipeWireCard::OnProcess(void* self) {
    auto* card = static_cast<PipeWireCard*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(card->stream_);
    if (buffer == nullptr) return;
    const spa_data& data = buffer->buffer->datas[0];
    // This is -1 until the card thread has triggered its first cycle, and such buffers are only
    // handed back.
    const std::int64_t cycle = card->cycleFrame_.load();
    if (cycle >= 0 && data.data != nullptr && data.chunk != nullptr) {
        // The chunk is clamped to the mapped size: an offset beyond maxsize becomes maxsize, and
        // the byte count is limited to what lies after the offset.
        const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        const std::uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
        const auto* samples =
            reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(data.data) + offset);
        // Played after the quantum the card is playing now.
        std::int64_t at = cycle + card->cycleFrames_.load();
        std::int64_t frames = bytes / sizeof(float);
        const platform::Moment now = platform::Now();
        // A quantum counts as late when it arrives after the moment its first frame was due to
        // play.
        if (now > card->FrameMoment(double(at))) card->lateCycles_.fetch_add(1);
        if (card->graphTimes_.size() < card->graphTimes_.capacity()) {
            card->graphTimes_.push_back(now - card->FrameMoment(double(cycle)));
        }
        // Example: with writtenTo_ 4096, at 3072 and 1024 frames, all 1024 overlap and nothing is
        // copied.
        if (at < card->writtenTo_) {  // the same cycle again: keep what came first
            const std::int64_t overlap = std::min(frames, card->writtenTo_ - at);
            samples += overlap;
            frames -= overlap;
            at += overlap;
        }
        // Frames past the end of the reserved recording are dropped.
        frames = std::min<std::int64_t>(frames, std::int64_t(card->samples_.size()) - at);
        if (frames > 0) {
            // The gap between the end of the recording and this quantum's start is handed to
            // Starve.
            if (at > card->writtenTo_) card->Starve(card->writtenTo_, at - card->writtenTo_);
            std::memcpy(card->samples_.data() + at, samples, std::size_t(frames) * sizeof(float));
            card->writtenTo_ = at + frames;
        }
    }
    // The buffer goes back to the stream whether or not its data was used.
    pw_stream_queue_buffer(card->stream_, buffer);
}

void PipeWireCard::Stop() {
    // The card thread is joined first, so it no longer triggers the stream that is destroyed
    // below.
    if (thread_.joinable()) {
        stop_.store(true);
        thread_.join();
    }
    if (loop_ != nullptr) {
        pw_thread_loop_lock(loop_);
        if (stream_ != nullptr) {
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (core_ != nullptr) {
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        pw_thread_loop_unlock(loop_);
        // The loop thread is stopped before the context it runs is destroyed.
        pw_thread_loop_stop(loop_);
        if (context_ != nullptr) pw_context_destroy(context_);
        context_ = nullptr;
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
        // What was played after the last delivered quantum was silence.
        const std::int64_t played = std::min<std::int64_t>(Mark(), std::int64_t(samples_.size()));
        if (played > writtenTo_) Starve(writtenTo_, played - writtenTo_);
        // This trims the zero-filled reserve to the further of what was played and what was
        // written.
        samples_.resize(std::size_t(std::max(played, writtenTo_)));
    }
}
