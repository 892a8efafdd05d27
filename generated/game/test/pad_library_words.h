// The pad library's data in guest memory: the `PadPort` record's field offsets, where the two
// records and their buffers lie, and the library's words, for the tests of the pad routines.
#pragma once

#include "psx_cpu.h"

namespace pad_test {

// `PadPort`, 0xF0 bytes: port 1's record, port 2's at + 0xF0.
inline constexpr u32 k_pad_port_size = 0xF0u;
inline constexpr u32 k_pad_ports = 0x800CB65Cu;
inline constexpr u32 k_reply_bufs = 0x800CB83Cu;  // port 1, port 2 at + 0x23
inline constexpr u32 k_aux_bufs = 0x800CB884u;    // port 1, port 2 at + 0x23
inline constexpr u32 k_pad_buf_size = 0x23u;

namespace pad_port {
inline constexpr u32 mode_table = 0x00, actuator_table = 0x04, comb_table = 0x08, slot_group = 0x0C, link_port = 0x10,
                     build_cmd_fn = 0x14, reply_fn = 0x18, param_bytes = 0x24, act_data_ptr = 0x28, param_ptr = 0x2C,
                     user_buffer = 0x30, act_data_len = 0x34, rx_len = 0x35, param_count = 0x36, command = 0x37,
                     last_command = 0x38, prep_hold = 0x39, reply_buf = 0x3C, aux_buf = 0x40, rx_count = 0x44,
                     tx_index = 0x45, cfg_step = 0x46, cfg_index = 0x47, cfg_remaining = 0x48, cfg_status = 0x49,
                     retry_count = 0x4A, fail_count = 0x4C, cfg_keep = 0x50, act_enable = 0x57, act_map = 0x5D,
                     table_area = 0x63, mode_count = 0xE3, mode_index = 0xE4, mode_id = 0xE6, ctrl_type = 0xE8,
                     actuator_count = 0xE9, comb_count = 0xEA, step_mark = 0xEB, comb_bytes = 0xEC,
                     last_reading = 0xEE;
}  // namespace pad_port

// The library's words.
inline constexpr u32 k_port_done_hook = 0x80035DB4u, k_reset_hook = 0x80035DB8u, k_tx_byte_hook = 0x80035DBCu,
                     k_out_prepare_hook = 0x80035DC0u, k_port_lookup_hook = 0x80035DC8u,
                     k_schedule_hook = 0x80035DCCu, k_table_setup_hook = 0x80035DD0u, k_reply_hook = 0x80035DD4u,
                     k_command_done_hook = 0x80035DD8u, k_vblank_hook = 0x80035DDCu, k_cycle_hook_2 = 0x80035DE0u,
                     k_cycle_hook_1 = 0x80035DE4u, k_ports_word = 0x80035DE8u, k_poll_enabled = 0x80035DECu,
                     k_cycle_hooks_on = 0x80035DF0u, k_current_port = 0x80035DF4u, k_port_phase = 0x80035DF8u,
                     k_power_used = 0x80035DFCu, k_group_command = 0x80035E00u, k_first_port = 0x80035E04u,
                     k_last_port = 0x80035E08u, k_group_state = 0x80035E0Cu, k_irq_element = 0x80035E14u,
                     k_poll_mark = 0x80035E24u, k_irq_status_ptr = 0x80035E28u, k_sio_regs_ptr = 0x80035E2Cu,
                     k_bytes_left = 0x80035E30u, k_schedule_result = 0x80035E34u, k_slot_mode = 0x80035E38u,
                     k_step_table = 0x80035E3Cu, k_port_regs_ptr = 0x80035E5Cu, k_comb_write_ptr = 0x800CB644u,
                     k_timeout_start = 0x800CB648u, k_timeout_limit = 0x800CB64Cu, k_timeout_mode = 0x800CB650u,
                     k_idle_frames = 0x800CB654u;

}  // namespace pad_test
