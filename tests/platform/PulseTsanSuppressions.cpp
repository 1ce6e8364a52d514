// SPDX-License-Identifier: GPL-3.0-or-later
// libpulse is not built with ThreadSanitizer. It recycles its packets, tag structures, memory
// blocks and some of its mutexes between threads through process-wide lock-free free lists,
// whose atomics the sanitizer cannot see, so reuse of such an object by another thread's
// mainloop looks like a race. Only reports with one of these library functions in a stack are
// dropped: accesses made by our own code are reported as ever, even in callbacks that the
// library calls.
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_packet_new_data\n"
           "race:pa_tagstruct_put*\n"
           "race:pa_iochannel_read_with_ancil_data\n"
           "race:pa_srbchannel_read\n"
           "race:pa_mutex_lock\n";
}
