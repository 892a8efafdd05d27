// PLACEHOLDER until the debug server's trace rings exist: nothing is recorded.
// The real trace module replaces these lines and deletes this file.
#include "runtime/debug/audio_trace.h"

void audio_trace_event(u32, i32, u32) {}
void audio_trace_pcm(u32, const i16*, i32) {}
