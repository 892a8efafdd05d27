# The pad library's words, 0x80035DB4-0x80035E5F: the port hooks (the driver's set-up installs
# them), the polling state, the interrupt-queue element with its handler and verifier, the
# register pointers and the exchange step table.
        .org    0x80035DB4 - 0x80010000
pad_port_done_hook:     .word   0       # 80035DB4: the hooks, installed by the driver's set-up
pad_reset_hook:         .word   0       # 80035DB8
pad_tx_byte_hook:       .word   0       # 80035DBC
pad_out_prepare_hook:   .word   0       # 80035DC0
                        .word   0       # 80035DC4: no routine's
pad_port_lookup_hook:   .word   0       # 80035DC8
pad_schedule_hook:      .word   0       # 80035DCC
pad_table_setup_hook:   .word   0       # 80035DD0
pad_reply_hook:         .word   0       # 80035DD4
pad_command_done_hook:  .word   0       # 80035DD8
pad_vblank_hook:        .word   0       # 80035DDC: none
pad_cycle_hook_2:       .word   0       # 80035DE0
pad_cycle_hook_1:       .word   0       # 80035DE4
pad_ports:              .word   0       # 80035DE8: set by the driver's set-up
pad_poll_enabled:       .word   0       # 80035DEC
pad_cycle_hooks_on:     .word   0       # 80035DF0: the cycle hooks off
pad_current_port:       .word   0       # 80035DF4
pad_port_phase:         .word   0       # 80035DF8
pad_power_used:         .word   0       # 80035DFC
pad_group_command:      .word   0       # 80035E00
pad_first_port:         .word   0       # 80035E04: both ports polled
pad_last_port:          .word   1       # 80035E08
pad_group_state:        .word   0, 0    # 80035E0C
pad_irq_element:        .word   0       # 80035E14: next
                        .word   0x800253A4      # 80035E18: the handler
                        .word   0x8002533C      # 80035E1C: the verifier
                        .word   0       # 80035E20
pad_poll_mark:          .word   0       # 80035E24
pad_irq_status_ptr:     .word   0x1F801070      # 80035E28: the interrupt status (mask at +4)
pad_sio_regs_ptr:       .word   0x1F801040      # 80035E2C: the controller serial port
pad_bytes_left:         .word   0       # 80035E30
pad_schedule_result:    .word   0       # 80035E34
pad_slot_mode:          .word   0       # 80035E38
pad_step_table:         .word   0x800268C8, 0x80026910, 0x800269E8, 0x80026A94, 0x80026BB0     # 80035E3C
                        .word   0, 0, 0 # 80035E50
pad_port_regs_ptr:      .word   0x1F801040      # 80035E5C
