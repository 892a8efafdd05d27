// Controllers on the two serial-port ports: the pad protocol for digital, analog, JogCon and
// NeGcon devices, the state host input writes, and the type requests applied between exchanges.
#include <cstring>
#include <initializer_list>

#include "runtime/bus/cycles.h"
#include "runtime/devices/sio_internal.h"

// One bit per port: bit 0 is port 0 and bit 1 is port 1, so 0x03 means both are connected.
u8 pad_connected = 0;
// Active low: a clear bit is a held button, so 0xFFFF means nothing is pressed and 0xFFFE means
// bit 0 is held.
u16 pad_buttons[2] = {0xFFFF, 0xFFFF};
// Left X, left Y, right X, right Y, with 0x80 as the centre. JogCon steering is taken from element
// 0.
u8 pad_stick[2][4] = {{0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}};
// Holds the current PAD_TYPE_ value rather than a flag; the identification byte and the shape of
// each reply follow from it.
u8 pad_analog[2] = {0, 0};
// The type that command 0x44 brings back when the game selects analog. Passing through digital or
// NeGcon leaves it alone.
u8 pad_analog_device[2] = {1, 1};
// Host requests wait here until the first byte of an exchange, so the type cannot change under a
// reply that is already going out.
u8 pad_type_req[2] = {PAD_REQ_NONE, PAD_REQ_NONE};
u8 pad_supports_config[2] = {1, 1};
u8 pad_in_config[2] = {0, 0};
u8 analog_mode_locked[2] = {0, 0};
// Entry n decides what the guest's byte at reply index n + 2 drives during a poll: 0x00 is the
// small motor (or the JogCon motor), 0x01 the large one, and other values are ignored.
u8 pad_rumble_map[2][6] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
u8 pad_rumble_small[2] = {0, 0};
u8 pad_rumble_large[2] = {0, 0};
u8 pad_jogcon_motor_command[2] = {0, 0};
u8 pad_jogcon_motor_strength[2] = {0, 0};
// Signed offset from the centre as given in the last poll reply; the next poll derives the turning
// direction from it.
i8 pad_jogcon_last_steering[2] = {0, 0};
u8 pad_negcon_analog[2][3] = {{0, 0, 0}, {0, 0, 0}};
PadInputHistory pad_input_history[2] = {};

i32 g_pad_legacy_cfg = 0;
static i32 sio_multitap_analog_hack = 0;

// 0 waits for the address byte, 1 waits for the command byte, and 2 sends the reply bytes.
i32 pad_state = 0;
// The port latched by the address byte. Later bytes use this and not the current slot; values
// above 1 mean no port.
u32 pad_active_logical = 0xFFFFFFFFu;
u8 pad_current_cmd = 0;
u8 pad_response_idx = 0;
u8 pad_response_len = 0;
// Byte 0 is the identification, byte 1 is 0x5A and data starts at index 2.
u8 pad_response[34] = {};

namespace {

bool bad_port(u32 port) { return port > 1; }

void zero_jogcon(u32 p) {
    pad_jogcon_last_steering[p] = 0;
    pad_jogcon_motor_command[p] = 0;
    pad_jogcon_motor_strength[p] = 0;
}

void zero_motors(u32 p) {
    pad_rumble_small[p] = 0;
    pad_rumble_large[p] = 0;
}

// 0xFF matches neither motor code, so after this the poll parameters drive nothing until the game
// sends a new map.
void clear_map(u32 p) { std::memset(pad_rumble_map[p], 0xFF, sizeof pad_rumble_map[p]); }

// Steps 1 and 2 of a type change: fresh history, and a clean slate when crossing the NeGcon.
void type_change_side_effects(u32 p, u8 t) {
    // Has to run before pad_analog is overwritten, because both tests below compare the new type
    // with the old one.
    const u8 cur = pad_analog[p];
    if (t != cur) {
        pad_history_reset(p);
        zero_jogcon(p);
    }
    // True when exactly one side is the NeGcon. Digital to analog therefore keeps the lock and the
    // motor map, while analog to NeGcon drops them.
    if ((cur == PAD_TYPE_NEGCON) != (t == PAD_TYPE_NEGCON)) {
        pad_in_config[p] = 0;
        analog_mode_locked[p] = 0;
        clear_map(p);
        zero_motors(p);
    }
}

void apply_requests() {
    for (u32 p = 0; p < 2; ++p) {
        const u8 req = pad_type_req[p];
        if (req == PAD_REQ_TOGGLE) {
            // Flipping the lowest bit swaps digital and analog. A toggle that meets a lock is
            // dropped, whereas a refused type request below stays pending.
            if (!analog_mode_locked[p]) pad_commit_type(p, static_cast<u8>(pad_analog[p] ^ 1));
            pad_type_req[p] = PAD_REQ_NONE;
        } else if (req <= PAD_TYPE_NEGCON) {
            // A switch to or from the NeGcon passes the lock: a locked analog port holds back a
            // request for digital but takes one for NeGcon. Configuration mode holds back both.
            const bool negcon_change = (req == PAD_TYPE_NEGCON) != (pad_analog[p] == PAD_TYPE_NEGCON);
            if (!pad_in_config[p] && (!analog_mode_locked[p] || negcon_change)) {
                pad_commit_type(p, req);
                pad_type_req[p] = PAD_REQ_NONE;
            }
        }
    }
}

u8 ident_byte(u32 p) {
    const u8 t = pad_analog[p];
    if (pad_in_config[p]) return t == PAD_TYPE_NEGCON ? 0x23 : 0xF3;
    switch (t) {
        case PAD_TYPE_JOGCON: return 0xE3;
        case PAD_TYPE_NEGCON: return 0x23;
        case PAD_TYPE_ANALOG: return 0x73;
        default: return 0x41;
    }
}

// The length counts bytes 0 and 1 too, so 8 means six data bytes. The caller has already zeroed
// the data area, so an empty list gives a reply of zeros.
void set_reply(u8 len, std::initializer_list<u8> bytes_2_to_7) {
    pad_response_len = len;
    u32 i = 2;
    for (u8 b : bytes_2_to_7) pad_response[i++] = b;
}

// The poll reply (command 0x42, and 0x43 outside configuration mode) for a non-NeGcon port.
void prepare_poll(u32 p) {
    const u8 lo = static_cast<u8>(pad_buttons[p]);
    const u8 hi = static_cast<u8>(pad_buttons[p] >> 8);
    const u8 t = pad_analog[p];
    if (t == PAD_TYPE_JOGCON) {
        // Moves the centre to zero: 0x90 becomes 16 and 0x70 becomes -16, sent as 0xF0. The byte
        // after it extends the sign, 0xFF for negative and 0x00 otherwise.
        const i8 s = static_cast<i8>(static_cast<u8>(pad_stick[p][0] - 0x80));
        const i8 last = pad_jogcon_last_steering[p];
        // 1 means the value rose since the last poll, 2 that it fell, 0 that it stayed. Going from
        // 16 to -16 gives 2.
        const u8 dir = s > last ? 1 : (s < last ? 2 : 0);
        // Stored when the reply is prepared, not when it has been sent, so a poll that is cut
        // short still counts as the last one.
        pad_jogcon_last_steering[p] = s;
        set_reply(8, {lo, hi, static_cast<u8>(s), static_cast<u8>(s < 0 ? 0xFF : 0x00),
                      static_cast<u8>((pad_jogcon_motor_command[p] << 4) | dir), 0x00});
    } else if (t == PAD_TYPE_DIGITAL && !pad_in_config[p]) {
        // Only a digital pad outside configuration mode gets the short form; inside it the same
        // pad sends eight bytes with both sticks.
        set_reply(4, {lo, hi});
    } else {
        // The right stick goes out before the left, the reverse of the order in pad_stick.
        set_reply(8, {lo, hi, pad_stick[p][2], pad_stick[p][3], pad_stick[p][0], pad_stick[p][1]});
    }
}

// Prepares the reply to command c; answers whether the command is accepted.
bool prepare_reply(u32 p, u8 c) {
    const u8 t = pad_analog[p];
    const bool legacy = g_pad_legacy_cfg != 0;
    const bool cfg = pad_in_config[p] != 0;
    const bool jog = t == PAD_TYPE_JOGCON;
    std::memset(pad_response + 2, 0, sizeof pad_response - 2);
    pad_response[1] = 0x5A;

    // Polls come before the capability checks, so each type answers them. The identification byte
    // set by the caller stays in sio_rx_data.
    if (c == 0x42) {
        if (t == PAD_TYPE_NEGCON) {
            set_reply(8, {static_cast<u8>(pad_buttons[p]), static_cast<u8>(pad_buttons[p] >> 8),
                          pad_stick[p][0], pad_negcon_analog[p][0], pad_negcon_analog[p][1],
                          pad_negcon_analog[p][2]});
        } else {
            prepare_poll(p);
        }
        return true;
    }
    // Any command but a poll is refused here; the byte still goes to the guest, without an
    // acknowledge.
    if (t == PAD_TYPE_NEGCON) {
        sio_rx_data = 0x23;
        return false;
    }
    if (!pad_supports_config[p]) {
        // A digital pad keeps the identification byte that the caller placed in sio_rx_data, so
        // its refusal reads 0x41 and not 0xFF.
        if (t != PAD_TYPE_DIGITAL) sio_rx_data = 0xFF;
        return false;
    }
    // The guest sees an ordinary poll reply, while apply_parameter watches the byte at index 2 for
    // the request to enter configuration mode.
    if (c == 0x43 && !legacy && !cfg) {
        prepare_poll(p);
        return true;
    }

    bool ok = true;
    switch (c) {
        case 0x43: set_reply(8, {}); break;
        case 0x45:
            // Legacy mode answers this command, 0x46, 0x47, 0x4C and 0x4D without configuration
            // mode having been entered.
            if (!(legacy || cfg)) ok = false;
            else if (jog && cfg && !legacy) set_reply(8, {0x01, 0x02, 0x01, 0x01, 0x01, 0x00});
            else set_reply(8, {0x03, static_cast<u8>(t != PAD_TYPE_DIGITAL ? 1 : 0), 0x01, 0x02, 0x01, 0x00});
            break;
        case 0x46:
            // The JogCon starts from zeros because its answer depends on the parameter at index 2,
            // which has not arrived yet; apply_parameter fills it in then.
            if (!(legacy || cfg)) ok = false;
            else if (jog && !legacy) set_reply(8, {});
            else set_reply(8, {0x00, 0x00, 0x01, 0x02, 0x00, 0x0A});
            break;
        case 0x47:
            if (!(legacy || cfg)) ok = false;
            else set_reply(8, {0x00, 0x00, 0x02, 0x00, 0x01, 0x00});
            break;
        case 0x4C:
            if (!(legacy || cfg)) ok = false;
            else if (jog && !legacy) set_reply(8, {});
            else set_reply(8, {0x00, 0x00, 0x00, 0x04, 0x00, 0x00});
            break;
        case 0x44:
        case 0x4F:
            // These two need real configuration mode and are refused in legacy mode.
            if (!(cfg && !legacy)) ok = false;
            else set_reply(8, {});
            break;
        case 0x4D:
            if (!(legacy || cfg)) ok = false;
            else if (legacy) set_reply(8, {});
            else {
                const u8* m = pad_rumble_map[p];
                // Copies the map before this exchange changes it. New entries go to pad_rumble_map
                // and not into the reply, so the guest reads back the old map.
                set_reply(8, {m[0], m[1], m[2], m[3], m[4], m[5]});
            }
            break;
        default: ok = false; break;
    }
    if (!ok) {
        sio_rx_data = 0xFF;
        return false;
    }
    // Replaces the identification byte chosen by the caller. In legacy mode the port is not in
    // configuration mode, so that byte would still be the plain type's, such as 0x41.
    pad_response[0] = 0xF3;
    sio_rx_data = 0xF3;
    return true;
}

// The guest's byte at reply index i, acted on before reply byte i goes out.
void apply_parameter(u32 p, u8 c, u32 i, u8 b) {
    // Running before byte i is read from the buffer is what lets a parameter at index 2 rewrite
    // reply bytes 4 to 7 of the same exchange.
    const bool legacy = g_pad_legacy_cfg != 0;
    const bool jog = pad_analog[p] == PAD_TYPE_JOGCON;
    switch (c) {
        case 0x42:
            // The range check keeps i - 2 inside the six map entries.
            if (pad_analog[p] == PAD_TYPE_NEGCON || i < 2 || i > 7) break;
            if (pad_rumble_map[p][i - 2] == 0x00) {
                if (jog) {
                    // One byte carries both values: 0x35 gives command 3 and strength 5.
                    pad_jogcon_motor_command[p] = static_cast<u8>(b >> 4);
                    pad_jogcon_motor_strength[p] = static_cast<u8>(b & 0x0F);
                } else {
                    pad_rumble_small[p] = b;
                }
            } else if (pad_rumble_map[p][i - 2] == 0x01) {
                pad_rumble_large[p] = b;
            }
            break;
        case 0x4D:
            if (i >= 2 && i <= 7) pad_rumble_map[p][i - 2] = b;
            break;
        case 0x43:
            // Any value other than 0x01 leaves configuration mode. The reply in progress was
            // prepared beforehand and keeps its length.
            if (!legacy && i == 2) pad_in_config[p] = (b == 0x01) ? 1 : 0;
            break;
        case 0x44:
            if (legacy) break;
            if (i == 2) {
                // Analog means the remembered device, so a JogCon switched to digital returns as a
                // JogCon.
                pad_analog[p] = (b == 0x01) ? pad_analog_device[p] : PAD_TYPE_DIGITAL;
                // Drops a waiting host request, which would otherwise replace the game's choice at
                // a later exchange.
                pad_type_req[p] = PAD_REQ_NONE;
            } else if (i == 3) {
                // Values other than 0x02 and 0x03 leave the lock as it was.
                if (b == 0x03) analog_mode_locked[p] = 1;
                else if (b == 0x02) analog_mode_locked[p] = 0;
            }
            break;
        case 0x46:
            // The parameter picks one of two data sets; with any other value the prepared bytes
            // stay.
            if (jog && i == 2) {
                if (b == 0x00) {
                    pad_response[4] = 0x01; pad_response[5] = 0x02;
                    pad_response[6] = 0x00; pad_response[7] = 0x0A;
                } else if (b == 0x01) {
                    pad_response[4] = 0x01; pad_response[5] = 0x01;
                    pad_response[6] = 0x01; pad_response[7] = 0x14;
                }
            }
            break;
        case 0x47:
            if (jog && i == 2 && b != 0)
                pad_response[4] = pad_response[5] = pad_response[6] = pad_response[7] = 0;
            break;
        case 0x4C:
            if (jog && i == 2) {
                if (b == 0x00) pad_response[5] = 0x04;
                else if (b == 0x01) pad_response[4] = 0x03;
            }
            break;
        default: break;
    }
}

void set_sticks(u32 p, u8 lx, u8 ly, u8 rx, u8 ry) {
    pad_stick[p][0] = lx;
    pad_stick[p][1] = ly;
    pad_stick[p][2] = rx;
    pad_stick[p][3] = ry;
}

}  // namespace

void pad_history_reset(u32 p) {
    PadInputHistory& h = pad_input_history[p];
    // Skips 0 on wraparound: after 0xFFFFFFFF comes 1. A reader can compare generations to notice
    // that the counts started again.
    h.generation = (h.generation == 0xFFFFFFFFu) ? 1 : h.generation + 1;
    std::memset(h.press_counts, 0, sizeof h.press_counts);
    // Buttons already held are taken as pressed, so the next update does not count them as new
    // presses.
    h.pressed_mask = static_cast<u16>(~pad_buttons[p]);
}

// Ends the exchange but leaves the latched port and the reply buffer alone. The next byte is then
// judged as an address byte.
void pad_protocol_reset() {
    pad_state = 0;
    pad_response_len = 0;
    pad_response_idx = 0;
    pad_current_cmd = 0;
}

// Brings both ports to the unplugged digital state. The history generation moves on here and does
// not start over.
void pad_init_ports() {
    pad_connected = 0;
    for (u32 p = 0; p < 2; ++p) {
        pad_buttons[p] = 0xFFFF;
        set_sticks(p, 0x80, 0x80, 0x80, 0x80);
        pad_analog[p] = PAD_TYPE_DIGITAL;
        pad_analog_device[p] = PAD_TYPE_ANALOG;
        pad_type_req[p] = PAD_REQ_NONE;
        pad_supports_config[p] = 1;
        pad_in_config[p] = 0;
        analog_mode_locked[p] = 0;
        clear_map(p);
        zero_motors(p);
        zero_jogcon(p);
        std::memset(pad_negcon_analog[p], 0, sizeof pad_negcon_analog[p]);
        pad_history_reset(p);
        pad_input_history[p].pressed_mask = 0;
    }
    pad_protocol_reset();
    pad_active_logical = 0xFFFFFFFFu;
    std::memset(pad_response, 0, sizeof pad_response);
}

// Does not clamp t, so callers must pass a known type. Only analog and JogCon update the
// remembered device.
void pad_commit_type(u32 p, u8 t) {
    if (bad_port(p)) return;
    type_change_side_effects(p, t);
    if (t == PAD_TYPE_ANALOG || t == PAD_TYPE_JOGCON) pad_analog_device[p] = t;
    pad_analog[p] = t;
}

// Each path ends in exactly one sio_device_answer, whose second argument says whether the byte is
// acknowledged.
void pad_process_byte(u8 b) {
    if (pad_state == 0) {
        // Happens for any byte that arrives while idle, and before the identification byte is
        // chosen, so the exchange starting now already answers as the new type.
        apply_requests();
        const i32 slot = selected_slot;
        if (b == 0x01 && slot >= 0 && slot <= 1 && (pad_connected & (1u << slot))) {
            pad_state = 1;
            pad_active_logical = static_cast<u32>(slot);
            sio_device_answer(0xFF, true);
        } else {
            sio_device_answer(0xFF, false);
        }
        return;
    }
    if (pad_state == 1) {
        // Index 0, the identification byte, goes out in answer to this command byte, so the next
        // byte to send is index 1.
        pad_response_idx = 1;
        pad_current_cmd = b;
        const u32 p = pad_active_logical;
        // Checked again because the host may unplug the controller between two bytes.
        if (p > 1 || !(pad_connected & (1u << p))) {
            pad_protocol_reset();
            sio_device_answer(0xFF, false);
            return;
        }
        pad_response[0] = ident_byte(p);
        // Sets the default answer. prepare_reply may replace it with 0xF3, 0x23 or 0xFF, which is
        // why the value is read back afterwards.
        sio_rx_data = pad_response[0];
        const bool ok = prepare_reply(p, b);
        const u8 rx = sio_rx_data;
        if (ok) {
            pad_state = 2;
        } else {
            pad_protocol_reset();
        }
        sio_device_answer(rx, ok);
        return;
    }
    // Reply bytes. The index is kept below the length, which never exceeds the buffer in use.
    const u32 p = pad_active_logical;
    const u32 i = pad_response_idx;
    if (p > 1 || i == 0 || i >= pad_response_len || pad_response_len > 8) {
        pad_protocol_reset();
        sio_device_answer(0xFF, false);
        return;
    }
    apply_parameter(p, pad_current_cmd, i, b);
    const u8 rx = pad_response[i];
    pad_response_idx = static_cast<u8>(i + 1);
    // The last byte goes out without an acknowledge. With length 4, index 3 gives false here and
    // the protocol returns to idle.
    const bool more = pad_response_idx < pad_response_len;
    if (!more) pad_protocol_reset();
    sio_device_answer(rx, more);
}

// ---- Host-side setters ----

void sio_set_pad_connected(u32 port, int connected) {
    if (bad_port(port)) return;
    const u8 bit = static_cast<u8>(1u << port);
    const bool was = (pad_connected & bit) != 0;
    const bool now = connected != 0;
    if (now) pad_connected |= bit;
    else pad_connected &= static_cast<u8>(~bit);
    // Only a real change restarts the history, so the host may repeat the same state without
    // losing press counts.
    if (was != now) pad_history_reset(port);
    if (!now) {
        zero_motors(port);
        zero_jogcon(port);
    }
}

// Sets the bit only; unlike sio_set_pad_connected it leaves the press history as it is.
void sio_connect_pad(u32 port) {
    if (bad_port(port)) return;
    pad_connected |= static_cast<u8>(1u << port);
}

void sio_set_pad_config_capable(u32 port, int capable) {
    if (bad_port(port)) return;
    pad_supports_config[port] = capable ? 1 : 0;
    if (!capable) {
        // Without this the port would be stuck: a port that is not configurable refuses command
        // 0x43, the guest's way out.
        pad_in_config[port] = 0;
        zero_motors(port);
    }
}

void sio_set_pad_state_slot(u32 port, u16 buttons) {
    if (bad_port(port)) return;
    PadInputHistory& h = pad_input_history[port];
    // The cast drops the upper bits that integer promotion sets: 0xFFFD gives 0x0002.
    const u32 pressed = static_cast<u16>(~buttons);
    // Only bits that were up before count, so a button held over many updates adds one press.
    const u32 fresh = pressed & ~h.pressed_mask;
    for (u32 bit = 0; bit < 16; ++bit)
        if (fresh & (1u << bit)) ++h.press_counts[bit];
    h.pressed_mask = pressed;
    pad_buttons[port] = buttons;
}

void sio_set_pad_state(u16 buttons) { sio_set_pad_state_slot(0, buttons); }

void sio_set_pad_sticks(u32 port, u8 lx, u8 ly, u8 rx, u8 ry) {
    if (bad_port(port)) return;
    set_sticks(port, lx, ly, rx, ry);
}

void sio_set_pad_negcon(u32 port, u8 a0, u8 a1, u8 a2) {
    if (bad_port(port)) return;
    pad_negcon_analog[port][0] = a0;
    pad_negcon_analog[port][1] = a1;
    pad_negcon_analog[port][2] = a2;
}

void sio_set_pad_type(u32 port, u8 type, u8 lx, u8 ly, u8 rx, u8 ry) {
    if (bad_port(port)) return;
    if (type > PAD_TYPE_NEGCON) type = PAD_TYPE_DIGITAL;
    // The type the port already answers as (a JogCon again included) only takes the sticks.
    if (type != pad_analog[port]) {
        // Only a real change to JogCon restores this. Without it the guest could not send the
        // motor map, and the motor would stay undriven.
        if (type == PAD_TYPE_JOGCON) pad_supports_config[port] = 1;
        pad_commit_type(port, type);
    }
    set_sticks(port, lx, ly, rx, ry);
    // An immediate choice cancels whatever was still waiting for the next exchange.
    pad_type_req[port] = PAD_REQ_NONE;
}

// Acts at once, without consulting the lock or configuration mode. Choosing digital keeps the
// remembered device.
void sio_set_pad_analog(u32 port, int analog, u8 lx, u8 ly, u8 rx, u8 ry) {
    if (bad_port(port)) return;
    const u8 t = analog ? PAD_TYPE_ANALOG : PAD_TYPE_DIGITAL;
    type_change_side_effects(port, t);
    pad_analog[port] = t;
    if (analog) pad_analog_device[port] = PAD_TYPE_ANALOG;
    set_sticks(port, lx, ly, rx, ry);
}

// The type is committed first, then the settings a plain type change may keep are cleared. The
// connection bit and an exchange in progress are not touched.
void sio_reset_dualshock(u32 port) {
    if (bad_port(port)) return;
    pad_commit_type(port, PAD_TYPE_DIGITAL);
    pad_analog_device[port] = PAD_TYPE_ANALOG;
    pad_in_config[port] = 0;
    analog_mode_locked[port] = 0;
    zero_motors(port);
    clear_map(port);
    std::memset(pad_negcon_analog[port], 0, sizeof pad_negcon_analog[port]);
    zero_jogcon(port);
    pad_buttons[port] = 0xFFFF;
    pad_supports_config[port] = 1;
    pad_type_req[port] = PAD_REQ_NONE;
    set_sticks(port, 0x80, 0x80, 0x80, 0x80);
}

void sio_request_pad_type(u32 port, u8 type) {
    if (bad_port(port)) return;
    if (type > PAD_TYPE_NEGCON) type = PAD_TYPE_DIGITAL;
    if (type == PAD_TYPE_JOGCON) pad_supports_config[port] = 1;
    // Asking for the current type cancels a waiting request: on an analog port, digital followed
    // by analog leaves nothing pending.
    pad_type_req[port] = (type == pad_analog[port]) ? PAD_REQ_NONE : type;
}

int sio_toggle_pad_mode(u32 port) {
    if (bad_port(port)) return 0;
    // The lock, a missing controller, a port that is not configurable, a remembered JogCon and the
    // NeGcon all refuse the toggle.
    if (!(pad_connected & (1u << port)) || !pad_supports_config[port] || analog_mode_locked[port] ||
        pad_analog_device[port] != PAD_TYPE_ANALOG || pad_analog[port] > PAD_TYPE_ANALOG)
        return 0;
    // A second call before the next exchange takes the first one back, yet still returns 1. A
    // waiting type request is replaced by the toggle.
    pad_type_req[port] = (pad_type_req[port] == PAD_REQ_TOGGLE) ? PAD_REQ_NONE : PAD_REQ_TOGGLE;
    return 1;
}

void sio_set_legacy_cfg(int legacy) {
    g_pad_legacy_cfg = legacy ? 1 : 0;
    // Legacy mode ignores the parameter of 0x43, so a port left in configuration mode could not
    // leave it.
    pad_in_config[0] = 0;
    pad_in_config[1] = 0;
}

void sio_netplay_canonicalize_session_pads() {
    pad_protocol_reset();
    std::memset(pad_response, 0, sizeof pad_response);
    // The exchange was just abandoned, so the bus must not keep the pad selected as the active
    // device.
    if (active_device == SIO_DEV_PAD) active_device = SIO_DEV_NONE;
    for (u32 p = 0; p < 2; ++p) {
        pad_connected |= static_cast<u8>(1u << p);
        pad_commit_type(p, PAD_TYPE_DIGITAL);
        analog_mode_locked[p] = 0;
        pad_buttons[p] = 0xFFFF;
        pad_analog_device[p] = PAD_TYPE_ANALOG;
        pad_input_history[p].pressed_mask = 0;
        set_sticks(p, 0x80, 0x80, 0x80, 0x80);
        clear_map(p);
        zero_motors(p);
        pad_type_req[p] = PAD_REQ_NONE;
        pad_supports_config[p] = 1;
        pad_in_config[p] = 0;
    }
}

void psx_pad_update_input(u32 port, const PsxPadSample* pad) {
    if (bad_port(port) || !pad) return;
    sio_set_pad_state_slot(port, pad->buttons);
    if (pad->type == PAD_TYPE_NEGCON) {
        set_sticks(port, pad->stick[0], 0x80, 0x80, 0x80);
        // The sample keeps its analog values at 2, 3 and 1: sticks {0x90, 0x07, 0x05, 0x06} give
        // steering 0x90 and values 0x05, 0x06, 0x07.
        sio_set_pad_negcon(port, pad->stick[2], pad->stick[3], pad->stick[1]);
    } else {
        set_sticks(port, pad->stick[0], pad->stick[1], pad->stick[2], pad->stick[3]);
        sio_set_pad_negcon(port, 0, 0, 0);
    }
}

// The input counts at once, but the type is only requested and changes at the next exchange that
// allows it.
void psx_pad_apply_to_sio(u32 port, const PsxPadSample* pad) {
    if (bad_port(port) || !pad) return;
    psx_pad_update_input(port, pad);
    sio_request_pad_type(port, pad->type > PAD_TYPE_NEGCON ? PAD_TYPE_DIGITAL : pad->type);
}

void psx_netplay_normalize_pad(PsxPadSample* pad) {
    if (!pad) return;
    pad->valid = 1;
    if (pad->type > PAD_TYPE_NEGCON) pad->type = PAD_TYPE_DIGITAL;
    auto centre = [](u8& v) {
        // The dead band reaches 23 steps either side of 128: 105 becomes 0x80 while 104 stays.
        if (v >= 105 && v <= 151) v = 0x80;
    };
    switch (pad->type) {
        case PAD_TYPE_DIGITAL:
            for (u8& v : pad->stick) v = 0x80;
            break;
        // Only the steering is centred; the other three elements carry values that rest at 0 and
        // not at 0x80.
        case PAD_TYPE_NEGCON: centre(pad->stick[0]); break;
        default:
            for (u8& v : pad->stick) centre(v);
            break;
    }
}

// ---- Getters ----

int sio_get_pad_connected(u32 port) {
    return bad_port(port) ? 0 : ((pad_connected >> port) & 1);
}
u16 sio_get_pad_buttons() { return pad_buttons[0]; }
// -1 cannot be mistaken for a button word, which is at most 0xFFFF.
i32 sio_get_pad_buttons_slot(u32 port) { return bad_port(port) ? -1 : pad_buttons[port]; }

void sio_get_pad_sticks(u32 port, u8 out[4]) {
    if (!out) return;
    for (u32 i = 0; i < 4; ++i) out[i] = bad_port(port) ? 0x80 : pad_stick[port][i];
}

u8 sio_get_pad_analog(u32 port) { return bad_port(port) ? 0 : pad_analog[port]; }

void sio_get_pad_negcon(u32 port, u8 out[3]) {
    if (!out) return;
    for (u32 i = 0; i < 3; ++i) out[i] = bad_port(port) ? 0 : pad_negcon_analog[port][i];
}

int sio_get_pad_mode_locked(u32 port) { return bad_port(port) ? 0 : analog_mode_locked[port]; }
int sio_get_pad_config_mode(u32 port) { return bad_port(port) ? 0 : pad_in_config[port]; }
int sio_get_legacy_cfg() { return g_pad_legacy_cfg; }

// Returns the large motor's value. Either pointer may be null, and an unplugged port reads as 0.
u8 sio_get_pad_rumble(u32 port, u8* small_motor, u8* large_motor) {
    const bool on = !bad_port(port) && (pad_connected & (1u << port));
    const u8 s = on ? pad_rumble_small[port] : 0;
    const u8 l = on ? pad_rumble_large[port] : 0;
    if (small_motor) *small_motor = s;
    if (large_motor) *large_motor = l;
    return l;
}

u8 sio_get_pad_jogcon_motor(u32 port, u8* command, u8* strength) {
    const bool on = !bad_port(port) && (pad_connected & (1u << port)) &&
                    pad_analog[port] == PAD_TYPE_JOGCON;
    const u8 c = on ? pad_jogcon_motor_command[port] : 0;
    const u8 s = on ? pad_jogcon_motor_strength[port] : 0;
    if (command) *command = c;
    if (strength) *strength = s;
    return s;
}

int sio_get_resolved_digital_pad(u32 port, PadInputHistory* out) {
    if (bad_port(port)) return 0;
    // The history is copied even when the result is 0; only a bad port leaves the output
    // untouched.
    if (out) *out = pad_input_history[port];
    return ((pad_connected & (1u << port)) && pad_analog[port] == PAD_TYPE_DIGITAL) ? 1 : 0;
}

// ---- Four-port adapter ----

void sio_set_multitap(int) {}
void sio_set_multitap_port(int) {}
int sio_get_multitap() { return 0; }
int sio_get_multitap_port() { return 0; }
int sio_pad_on_multitap(u32) { return 0; }
// Stored as 0 or 1 for the getter; the pad replies do not depend on it.
void sio_set_multitap_analog(int on) { sio_multitap_analog_hack = on ? 1 : 0; }
int sio_get_multitap_analog() { return sio_multitap_analog_hack; }
