/*
 * Runs the install step of the fault rings, host span ring and audio trace.
 */
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_span_ring.h"

void debug_diagnostics_install() {
    debug_fault_rings_install();
    host_span_ring_install();
    audio_trace_install();
}
