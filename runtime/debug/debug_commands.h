// The handlers of the debug command table, by family; each takes the request's id and line and
// appends its reply (debug_server.h).
#pragma once

#include "psx_types.h"

// Guest memory and registers.
void handle_read_ram(int id, const char* line);
void handle_mem_words(int id, const char* line);
void handle_write_ram(int id, const char* line);
void handle_write_bulk(int id, const char* line);
void handle_get_registers(int id, const char* line);
// Writes guest memory from the request's own fields; null on success, else the error text.
const char* debug_bulk_write(const char* line);

// Input injection and host control.
void handle_press(int id, const char* line);
void handle_set_input(int id, const char* line);
void handle_clear_input(int id, const char* line);
void handle_input_route_stop(int id, const char* line);
void handle_input_route_clear(int id, const char* line);
void handle_input_route_status(int id, const char* line);
void handle_host_mouse(int id, const char* line);
void handle_host_button(int id, const char* line);
void handle_host_key(int id, const char* line);
void handle_host_pause(int id, const char* line);
void handle_menu_host(int id, const char* line);
void handle_debug_key(int id, const char* line);
void handle_runtime_menu(int id, const char* line);

// Run control and the frame records.
void handle_pause(int id, const char* line);
void handle_continue(int id, const char* line);
void handle_step(int id, const char* line);
void handle_run_to_frame(int id, const char* line);
void handle_frame(int id, const char* line);
void handle_record_frame(int id, const char* line);
void handle_record_reads_dump(int id, const char* line);
void handle_record_frame_dump(int id, const char* line);
void handle_get_frame(int id, const char* line);
void handle_history(int id, const char* line);
void handle_first_failure(int id, const char* line);
void handle_get_snapshots(int id, const char* line);
// Whether record `seq` of a ring that has written `total` records into `capacity` slots is still
// held.
bool debug_ring_holds(u64 seq, u64 total, u64 capacity);

// Address fields: hexadecimal text, "0x" optional; false when the field is missing.
bool debug_field_hex(const char* line, const char* key, u32* out);
