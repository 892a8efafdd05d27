// Guest packets for the widescreen tests: GP0 packets written into guest RAM as linked-list
// nodes and sent to GP0 with their guest addresses, as the DMA sends an ordering table.
#pragma once

#include <initializer_list>

#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_ws.h"

// A node at `addr`: header (word count, next node) and the words.
inline void put_packet(u32 addr, std::initializer_list<u32> words, u32 next = 0xFFFFFF) {
    psx_write_word(addr, static_cast<u32>(words.size()) << 24 | (next & 0xFFFFFF));
    u32 a = addr + 4;
    for (u32 w : words) {
        psx_write_word(a, w);
        a += 4;
    }
}

inline void send_node_words(u32 node, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const u32 a = node + 4 + 4 * i;
        gpu_set_gp0_source(a);
        gpu_write_gp0(psx_read_word(a));
    }
    gpu_set_gp0_source(0xFFFFFFFFu);
}

inline void send_packet(u32 addr) { send_node_words(addr, psx_read_word(addr) >> 24); }

// Runs a list as the DMA does: the prepass first, then per node the header and node checks and
// the node's words; a hook may change guest memory before a given node runs.
template <typename Before>
inline void run_list(u32 head, Before before) {
    gpu_ws_begin_linked_list();
    gpu_ws_prepass_linked_list(head);
    u32 node = head;
    for (int guard = 0; guard < 100000; ++guard) {
        before(node);
        const u32 header = psx_read_word(node);
        gpu_ws_validate_linked_list_header(node, header);
        const u32 n = header >> 24;
        gpu_ws_validate_linked_list_node(node, n);
        gpu_set_gp0_linked_list_node(node, n);
        send_node_words(node, n);
        if ((header & 0xFFFFFF) == 0xFFFFFF) break;
        node = header & 0xFFFFFF;
    }
    gpu_ws_end_linked_list();
}
inline void run_list(u32 head) {
    run_list(head, [](u32) {});
}

inline u32 xy(int x, int y) { return static_cast<u32>(y & 0xFFFF) << 16 | static_cast<u32>(x & 0xFFFF); }
