// The debug server's connection side, shared by its start-up and the emulation-thread poll: the
// listening socket, the hand-off slot between the connection thread and the poll, and the reply
// buffer that command handlers append to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "psx_types.h"

// The hand-off objects exist from a start to the next shutdown; null otherwise.
struct DebugIo {
    std::mutex mutex;
    std::condition_variable req_cv;   // a request was posted
    std::condition_variable resp_cv;  // a reply is ready, was sent, or the server stops
    char req[8192];
    int state = 0;      // 0 idle, 1 posted, 2 answered
    u64 seq = 0;        // of the last posted request
    u64 taken_seq = 0;  // of the last request the poll took
    std::thread thread;
};
extern DebugIo* s_io;
extern std::atomic<int> s_io_running;
extern int s_listen;
extern char s_token[33];  // the run's token, 32 hex digits

extern char* s_resp_buf;
extern u64 s_resp_len, s_resp_cap;
extern int s_in_command;

// How long the connection thread waits for the emulation thread (30 s), for a client's whole line
// (5 s), for its first byte (1 s) and for the run's token to appear in what it sent (1 s), and how
// old a connection must be before it is closed to make room for another (100 ms); tests change
// them. A line longer than 8,191 bytes is refused with an error.
extern int g_debug_server_reply_wait_ms;
extern int g_debug_server_idle_ms;
extern int g_debug_server_first_byte_ms;
extern int g_debug_server_token_ms;
extern int g_debug_server_room_floor_ms;

// Poll rounds of the connection thread that found connections waiting, and the connections it
// accepted; tests read them.
extern std::atomic<u64> g_debug_server_accept_rounds;
extern std::atomic<u64> g_debug_server_accepts;

// The connection thread's body ("psx-dbg-io"): up to 32 connections read at once, one request each;
// every waiting connection is accepted each round, and when all slots are taken, the oldest that
// has not shown the token and is past the floor is closed for the newcomer, told "too many
// connections" first; with none such the newcomer is refused with the same line.
void io_thread_main();
// Sends all bytes within the send limits (2 s a call, 15 s in all).
void send_all_blocking(int fd, const char* data, size_t size);
// Whether `text` is the run's token (compared in constant time).
bool debug_token_matches(const char* text);
