// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerControl.h"

#include <chrono>
#include <thread>

namespace {
// Iterates without blocking and naps between rounds, so that a server that never answers costs
// a time-out instead of a hang.
template <typename Done>
bool Spin(pa_mainloop* loop, Done done) {
    // The deadline is Now() plus kTimeout, three seconds, counted from the first call.
    const platform::Moment deadline = platform::Now() + ServerControl::kTimeout;
    while (!done()) {
        // With block set to 0 the iteration dispatches whatever is pending and returns; a negative
        // result means the loop quit or failed.
        if (pa_mainloop_iterate(loop, 0, nullptr) < 0) return false;
        // Checked again before the deadline, so an answer that arrives in the last round still
        // counts.
        if (done()) break;
        if (platform::Now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}  // namespace

ServerControl::ServerControl(const std::string& address) {
    loop_ = pa_mainloop_new();
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "bench-control");
    // After a failed connect `connected_` stays false and every command returns at once; the
    // destructor still frees the context and the loop.
    if (pa_context_connect(context_, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    bool failed = false;
    connected_ = Spin(loop_,
                      [&] {
                          // The lambda records a bad state, so FAILED or TERMINATED ends the wait
                          // but does not count as connected.
                          const pa_context_state_t state = pa_context_get_state(context_);
                          failed = !PA_CONTEXT_IS_GOOD(state);
                          return state == PA_CONTEXT_READY || failed;
                      }) &&
                 !failed;
}

ServerControl::~ServerControl() {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_mainloop_free(loop_);
}

bool ServerControl::Finish(pa_operation* op) {
    // A null operation means libpulse did not send the request, which counts as a failure.
    if (op == nullptr) return false;
    // Any state other than RUNNING ends the wait; each caller's own result value tells whether an
    // answer came.
    const bool ok = Spin(loop_, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    pa_operation_unref(op);
    return ok;
}

std::optional<std::uint32_t> ServerControl::LoadModule(const std::string& name,
                                                       const std::string& args) {
    if (!connected_) return std::nullopt;
    // The index stays PA_INVALID_INDEX unless the callback runs, and libpulse also reports a
    // refused module as PA_INVALID_INDEX, so both cases give nothing.
    std::uint32_t index = PA_INVALID_INDEX;
    const auto done = [](pa_context*, std::uint32_t idx, void* out) {
        *static_cast<std::uint32_t*>(out) = idx;
    };
    if (!Finish(pa_context_load_module(context_, name.c_str(), args.c_str(), done, &index)) ||
        index == PA_INVALID_INDEX) {
        return std::nullopt;
    }
    return index;
}

bool ServerControl::SetDefaultSink(const std::string& name) {
    if (!connected_) return false;
    // `ok` stays 0 unless the callback reports success.
    int ok = 0;
    const auto done = [](pa_context*, int success, void* out) {
        *static_cast<int*>(out) = success;
    };
    return Finish(pa_context_set_default_sink(context_, name.c_str(), done, &ok)) && ok != 0;
}

std::optional<ServerControl::SinkState> ServerControl::Sink(const std::string& name) {
    if (!connected_) return std::nullopt;
    std::optional<SinkState> result;
    const auto got = [](pa_context*, const pa_sink_info* info, int eol, void* out) {
        // libpulse calls back once per matching sink and once more with `eol` set. Only a real
        // entry writes the result, so an unknown name leaves it empty.
        if (eol != 0 || info == nullptr) return;
        SinkState state;
        // libpulse gives latencies in microseconds: 20000 becomes 20 ms.
        state.latencyMs = double(info->latency) / 1000.0;
        state.configuredMs = double(info->configured_latency) / 1000.0;
        state.running = info->state == PA_SINK_RUNNING;
        state.driver = info->driver != nullptr ? info->driver : "";
        *static_cast<std::optional<SinkState>*>(out) = state;
    };
    if (!Finish(pa_context_get_sink_info_by_name(context_, name.c_str(), got, &result))) {
        return std::nullopt;
    }
    return result;
}

std::string ServerControl::ServerName() {
    if (!connected_) return "?";
    std::string name;
    const auto got = [](pa_context*, const pa_server_info* info, void* out) {
        // On failure libpulse passes a null info, which leaves `name` empty. A missing version
        // leaves a trailing space.
        if (info == nullptr) return;
        *static_cast<std::string*>(out) = std::string(info->server_name ? info->server_name : "?") +
                                          " " + (info->server_version ? info->server_version : "");
    };
    // The result of Finish is ignored: a time-out or a failure gives an empty string.
    Finish(pa_context_get_server_info(context_, got, &name));
    return name;
}
