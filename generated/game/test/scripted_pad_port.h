// A scripted controller serial port and root counter 2 behind the bus, for the pad library's
// tests: every byte written to the data register takes the next entry of the script, whose
// answer the port holds one byte behind (it is what the next data read gives), after a number
// of status reads; the acknowledge pulse (interrupt status bit 7) comes that many count reads
// after the answer is read, or never. Root counter 2 answers a list of counts, then counts on
// by a fixed step. Every access is logged in order, so a generated and an interpreted run can
// be compared access by access.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/board/test/machine_test_fixture.h"

namespace pad_test {

inline constexpr u32 k_sio = 0x1F801040u;
inline constexpr u32 k_counter2 = 0x1F801120u;
inline constexpr int k_never = -1;

// The port's answer to one byte sent.
struct PadByte {
    u8 answer = 0xFF;
    u32 rx_delay = 0;        // status reads before the received byte shows (status bit 1)
    int ack_delay = 0;       // count reads after the answer is read until the acknowledge; k_never
    u32 ack_line = 0;        // status reads with the acknowledge input (status bit 7) high
};

struct Access {
    char kind;  // 'r' or 'w'
    u32 address, value;
    bool operator==(const Access&) const = default;
};

struct ScriptedPort {
    std::deque<PadByte> script;   // one entry per byte written
    u8 idle = 0xFF;               // a data read with nothing received
    u32 tx_wait = 0;              // status reads before ready-to-send (status bit 0)
    bool irq = false;             // status bit 9, the port's interrupt request
    bool irq_stuck = false;       // the acknowledge (control bit 4) does not clear it
    u32 ack_input = 0;            // status reads left with status bit 7 high
    u16 control = 0;
    u16 baud = 0;                 // the baud reload as last written
    // root counter 2
    std::deque<u16> counts;       // the counts read first
    u16 count = 0;
    u16 count_step = 1;
    u16 mode = 0, target = 0;

    // the byte in flight
    bool rx_pending = false;
    u32 rx_wait = 0;
    u8 rx_byte = 0;
    int ack_pending = k_never;    // count reads until the acknowledge
    int ack_after_read = k_never;
    std::vector<Access> log;
    std::vector<u8> sent;

    u16 status() {
        u16 s = 0;
        if (tx_wait == 0) s |= 1; else --tx_wait;
        if (rx_pending) {
            if (rx_wait == 0) s |= 2; else --rx_wait;
        }
        if (ack_input) {
            s |= 0x80;
            --ack_input;
        }
        if (irq) s |= 0x200;
        return s;
    }
    u32 read(u32 a) {
        u32 v = 0;
        switch (a - k_sio) {
        case 0x0:
            if (rx_pending && rx_wait == 0) {
                v = rx_byte;
                rx_pending = false;
                ack_pending = ack_after_read;
                if (ack_pending == 0) acknowledge();
            } else {
                v = idle;
            }
            break;
        case 0x4: v = status(); break;
        case 0xA: v = control; break;
        case 0xE: v = baud; break;
        default: break;
        }
        log.push_back({'r', a, v});
        return v;
    }
    void write(u32 a, u32 v) {
        log.push_back({'w', a, v});
        switch (a - k_sio) {
        case 0x0: {
            sent.push_back(static_cast<u8>(v));
            PadByte b;
            if (!script.empty()) {
                b = script.front();
                script.pop_front();
            }
            rx_pending = true;
            rx_wait = b.rx_delay;
            rx_byte = b.answer;
            ack_after_read = b.ack_delay;
            ack_input = b.ack_line;
            break;
        }
        case 0xA:
            control = static_cast<u16>(v);
            if ((v & 0x10) && !irq_stuck) irq = false;
            break;
        case 0xE: baud = static_cast<u16>(v); break;
        default: break;
        }
    }
    void acknowledge() {
        i_stat |= 0x80u;
        irq = true;
        ack_pending = k_never;
    }
    u32 timer_read(u32 a) {
        u32 v = 0;
        switch (a - k_counter2) {
        case 0x0:
            if (!counts.empty()) {
                v = counts.front();
                counts.pop_front();
            } else {
                v = count;
                count = static_cast<u16>(target && count + count_step > target ? count + count_step - target - 1
                                                                             : count + count_step);
            }
            if (ack_pending > 0 && --ack_pending == 0) acknowledge();
            break;
        case 0x4: v = mode; break;
        case 0x8: v = target; break;
        default: break;
        }
        log.push_back({'r', a, v});
        return v;
    }
    void timer_write(u32 a, u32 v) { log.push_back({'w', a, v}); }
};

inline ScriptedPort* g_port = nullptr;

// The bus devices with the scripted port and counter in place of the recording ones.
inline PsxBusDevices scripted_devices() {
    PsxBusDevices d = psx_test::recording_devices();
    d.sio_read = [](u32 a) -> u32 { return g_port->read(a); };
    d.sio_write = [](u32 a, u32 v) { g_port->write(a, v); };
    d.sio_tick = [](i32) {};
    d.timers_read = [](u32 a) -> u32 {
        return (a & ~0xFu) == k_counter2 ? g_port->timer_read(a) : psx_test::dev_value(a) & 0xFFFFu;
    };
    d.timers_write = [](u32 a, u32 v) {
        if ((a & ~0xFu) == k_counter2) g_port->timer_write(a, v);
    };
    return d;
}

inline std::string describe(const std::vector<Access>& log) {
    std::string s;
    char line[40];
    for (const Access& x : log) {
        std::snprintf(line, sizeof line, "%c %08X %04X\n", x.kind, x.address, x.value);
        s += line;
    }
    return s;
}

}  // namespace pad_test
