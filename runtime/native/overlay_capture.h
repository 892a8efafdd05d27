// The overlay capture store: private copies of the code blocks CD-ROM DMA delivers after the game
// has started, and snapshots of RAM with the interpreter's executed-code evidence written as
// capture documents for the overlay compile command (before a DMA overwrites executed code, by
// autocapture once per host frame when enough ran, and at shutdown).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "psx_types.h"

inline constexpr u32 OVERLAY_CAPTURE_WINDOWS = 4096;
inline constexpr u32 OVERLAY_PRESERVE_CAP_SNAPSHOTS = 16;
inline constexpr u64 OVERLAY_PRESERVE_CAP_BYTES = 160ull << 20;

// The store's answers to the DMA controller (the machine's overlay_capture_on_dma and
// overlay_capture_before_dma reach them while capturing is enabled).
void overlay_capture_set_enabled(int on);
// The capture file "overlay_captures.json" in a folder ("." when none), and the preserve writer
// started; the two forms are one. Refused (nothing changes) when the path would pass 767 bytes.
void overlay_capture_set_out_dir(const char* dir);
void overlay_capture_init(const char* dir);
void capture_store_on_dma(u32 address, u32 length, const u8* bytes);
void capture_store_before_dma(u32 address, u32 length);
// Writes and commits a snapshot of the live state ("shutdown-or-manual").
void overlay_capture_write_json();
u32 overlay_capture_count();
u32 overlay_capture_get_region_crc(u32 address, u32 size);
// Set once the game proper has started and a CD-ROM block arrived.
bool overlay_capture_active();

// ---- Snapshots and documents ----
struct OverlayCaptureSnapshot {
    std::vector<u8> ram, dispatch, segments, executed;
    std::vector<u32> pages;  // executed-page bitmap
    u32 word_count = 0;
    u64 signature = 0;
    u64 sequence = 0;
    u64 next_attempt_frame = 0;
    u32 attempts = 0;
    u32 preserve_attempts = 0;
};
// Marks the pages of [start, end) (widened by a page each side) holding an executed word.
void capture_executed_pages(u32* pages, u32 word_count, const u8* executed, u32 start, u32 end, bool widen);
// The capture document of the evidence and RAM given.
std::string capture_document(u32 word_count, const u32* pages, const u8* dispatch, const u8* segments,
                             const u8* executed, const u8* ram);
std::unique_ptr<OverlayCaptureSnapshot> capture_snapshot_create(u32 start, u32 end);
u64 write_and_commit_snapshot(const OverlayCaptureSnapshot& snapshot, const char* reason);
bool preserve_writer_start();
// Queues a snapshot for the preserve writer (the queue keeps its caps, dropping the oldest).
bool preserve_writer_queue(std::unique_ptr<OverlayCaptureSnapshot> snapshot);
void preserve_writer_stop();
// Clears the executed, dispatch and segment bits and the page marks of the pages.
void capture_clear_evidence(u32 first_page, u32 last_page);

// ---- Autocapture ----
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_tick();
void overlay_autocapture_get_status(int* enabled, u32* triggers, u64* last_dispatch_delta);
u64 overlay_autocapture_last_insns_delta();
void overlay_autocapture_get_futility(u32* backoff, u32* futile);
const char* overlay_autocapture_gate_name();
u64 overlay_autocapture_ms_since_sample();
void overlay_autocapture_get_gates(int* active, int* write_state, int* job_pending, u32* job_attempts,
                                   int* provider_pending, u32* provider_attempts);
void overlay_autocapture_shutdown();
void overlay_capture_wait_pending();

// ---- Tests ----
struct CodeProviderOps;
void overlay_autocapture_set_provider_for_tests(const CodeProviderOps* ops);
void overlay_autocapture_set_clock_for_tests(u64 (*now_ms)());
// Joins the writers and forgets windows, snapshots and autocapture state.
void overlay_capture_reset_for_tests();
