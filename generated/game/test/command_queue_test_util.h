// The fake device layer under the command queue, for the queue's tests and its benchmark: host
// stand-ins for the device layer's routines that keep its enable flag and state words in guest
// RAM as the device layer does, and log every command handed to the drive and every callback run
// in a guest RAM log, so that a generated and an interpreted run must leave the same log.
#pragma once

#include <cstdint>
#include <functional>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

namespace command_queue_test {

// The command layer's words.
constexpr u32 k_records = 0x800C66FCu, k_head = 0x800C67BCu, k_current = 0x800C67C0u, k_count = 0x800C67C4u;
constexpr u32 k_slot0 = 0x800C66CCu, k_slot1 = 0x800C66DCu, k_slot2 = 0x800C66ECu;
constexpr u32 k_history = 0x800C67CCu, k_history_next = 0x800C684Cu;
constexpr u32 k_client_done = 0x800CB638u, k_client_event = 0x800CB63Cu, k_client_forward = 0x800CB640u;
constexpr u32 k_device_slots = 0x800CB628u;
constexpr u32 k_next_id = 0x8002F798u;
// The device layer's words.
constexpr u32 k_enable = 0x80035C54u, k_state = 0x80035C74u, k_handing_over = 0x80035C98u;
constexpr u32 k_saved_callbacks_flag = 0x80035C3Cu, k_notify_word = 0x80035C38u;
// The routines.
constexpr u32 k_kernel_call = 0x8001AFA0u, k_clear = 0x8001AFB0u, k_drop = 0x8001AFE0u, k_empty = 0x8001B0CCu;
constexpr u32 k_free = 0x8001B12Cu, k_fail_all = 0x8001B180u, k_issue = 0x8001B370u, k_complete = 0x8001B3E0u;
constexpr u32 k_append = 0x8001B604u, k_start = 0x8001B690u, k_reset = 0x8001B7D4u, k_queue = 0x8001B8E0u;
constexpr u32 k_queue_several_entry = 0x8001BB24u, k_queue_several = 0x8001BB58u;
constexpr u32 k_idle = 0x8001C15Cu, k_event = 0x8001C200u, k_forward = 0x8001C2D4u;
constexpr u32 k_state_read = 0x80024450u;
// Guest callbacks (stood in) and the fixture's own data.
constexpr u32 k_cb_a = 0x80004000u, k_cb_b = 0x80004100u, k_cb_c = 0x80004200u, k_client = 0x80004300u;
constexpr u32 k_result = 0x80100000u;   // 8 result bytes
constexpr u32 k_params = 0x80100010u;   // 4 parameter bytes
constexpr u32 k_sent = 0x80110000u;     // count, then {code, parameter address} per command sent
constexpr u32 k_ran = 0x80111000u;      // count, then {routine, a0, a1} per callback run
constexpr u32 k_event_return = 0x80001F80u;

inline u32 rec(u32 i) { return k_records + 24u * i; }
inline void put(u32 a, u32 v) { psx_write_word(a, v); }
inline u32 get(u32 a) { return psx_read_word(a); }

// The device layer's copies of 4 or 8 bytes: one zero byte for no source, nothing for no target.
inline void copy_bytes(CPUState& c, u32 n) {
    const u32 to = c.gpr[4], from = c.gpr[5];
    if (!to) return;
    if (!from) {
        psx_write_byte(to, 0);
        return;
    }
    for (u32 i = 0; i < n; ++i) psx_write_byte(to + i, psx_read_byte(from + i));
}
// A callback run: logged, answering 0x40 + its count.
inline void log_ran(u32 routine, u32 a0, u32 a1, CPUState& c) {
    const u32 n = get(k_ran);
    put(k_ran + 4 + 12 * n, routine);
    put(k_ran + 8 + 12 * n, a0);
    put(k_ran + 12 + 12 * n, a1);
    put(k_ran, n + 1);
    c.gpr[2] = 0x40 + n;
}

// Installs the device layer's routines, the kernel call, the request of several commands and
// the guest callbacks through `stand_in(address, fn)`.
inline void fake_device_layer(const std::function<void(u32, std::function<void(CPUState&)>)>& stand_in) {
    // The device layer, as its callers rely on it.
    stand_in(k_state_read, [](CPUState& c) { c.gpr[2] = get(k_state + 4 * c.gpr[4]); });
    stand_in(0x800243A4u, [](CPUState& c) {
        if (static_cast<int32_t>(get(k_handing_over)) > 0 || get(k_enable) == 0 || get(k_state) != 1) {
            c.gpr[2] = 0;
            return;
        }
        put(0x80035C70u, 0x1F);
        put(k_state, 2);
        put(0x80035C78u, 0x0B);
        const u32 n = get(k_sent);
        put(k_sent + 4 + 8 * n, c.gpr[4] & 0xFF);
        put(k_sent + 8 + 8 * n, c.gpr[5]);
        put(k_sent, n + 1);
        c.gpr[2] = 1;
    });
    stand_in(0x80025248u, [](CPUState& c) { copy_bytes(c, 4); });
    stand_in(0x80025290u, [](CPUState& c) { copy_bytes(c, 8); });
    stand_in(0x80025238u, [](CPUState& c) { c.gpr[2] = get(k_enable); });
    stand_in(0x80025228u, [](CPUState& c) {
        put(k_enable, 1);
        c.gpr[2] = 1;
    });
    stand_in(0x800241EC, [](CPUState&) {
        put(0x800CB630u, 0);
        put(0x800CB62Cu, 0);
        put(0x800CB628u, 0);
        for (u32 a = 0x80035C54u; a < 0x80035CA0u; a += 4) put(a, 0);
        put(k_state, 1);  // the reset device layer is idle
        put(0x800366C4u, 0x80024A04u);
        put(0x800366C8u, 0x8002506Cu);
        put(0x800366E4u, 1);
        put(k_enable, 1);
    });
    stand_in(0x800251B0u, [](CPUState&) {
        put(k_enable, 0);
        put(0x80035C9Cu, 0);
        put(k_handing_over, 0);
        const u32 step = get(0x80035C78u);
        if (get(k_state) == 2 && (step == 0x0B || step == 0x10 || step == 0x11)) {
            put(k_state, 1);
            put(0x80035C78u, 0x0B);
        }
    });
    for (u32 i = 0; i < 4; ++i)
        stand_in(0x80024420u + 12 * i, [i](CPUState& c) { put(k_device_slots + 4 * i, c.gpr[4]); });
    stand_in(0x800240F4u, [](CPUState&) { put(k_saved_callbacks_flag, 0); });
    stand_in(0x80023C94u, [](CPUState& c) {
        c.gpr[2] = get(k_notify_word);
        put(k_notify_word, c.gpr[4]);
    });
    stand_in(0xB0u, [](CPUState& c) { log_ran(0xB0u, c.gpr[9], c.gpr[4], c); });
    stand_in(k_queue_several, [](CPUState& c) {
        log_ran(k_queue_several, c.gpr[4], c.gpr[6], c);
        log_ran(k_queue_several, c.gpr[5], c.gpr[7], c);
        log_ran(k_queue_several, get(c.gpr[29] + 0x10), get(c.gpr[29] + 0x14), c);
    });
    for (u32 cb : {k_cb_a, k_cb_b, k_cb_c, k_client})
        stand_in(cb, [cb](CPUState& c) { log_ran(cb, c.gpr[4], c.gpr[5], c); });
}

}  // namespace command_queue_test
