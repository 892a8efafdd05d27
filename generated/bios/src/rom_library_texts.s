# Texts of the expansion-2 console device and of the table-patch dispatcher (0xBFC09D08 on): the
# console's abort message, the dispatcher's reports (printed through the print stub 0xBFC06990),
# the names of the patch tables' entries and of the two console devices.
        .org    0x9d08
con_text_abort:                         # C0:19 with the command
        .asciz  "exp2 console: command %d\n"
        .org    0x9d2c
tp_text_known:                          # letter, hash, entry name, call site
        .asciz  "table %c: call site %x (%s) at %x\n"
        .org    0x9d6c
tp_text_unknown:                        # letter, hash, call site
        .asciz  "table %c: call site %x unknown at %x\n"
        .org    0x9da0
tp_text_reported:                       # letter, hash
        .asciz  "table %c: %x left as it is\n"
        .org    0x9dc8
tp_text_stop:
        .asciz  "unknown call site: system halted\n"

        .org    0x9df0
tp_name_pass:           .asciz  "pass"
tp_name_pass_1:         .asciz  "pass 1"
tp_name_pass_2:         .asciz  "pass 2"
tp_name_pass_3:         .asciz  "pass 3"
tp_name_pass_4:         .asciz  "pass 4"
tp_name_pass_5:         .asciz  "pass 5"
tp_name_pass_6:         .asciz  "pass 6"
tp_name_probe_quiet:    .asciz  "card probe quiet"
tp_name_delay_200:      .asciz  "card delay 200"
tp_name_delay_40:       .asciz  "card delay 40"
tp_name_pulse_a:        .asciz  "pad pulse 3/4 6/7"
tp_name_pulse_b:        .asciz  "pad pulse 1/3 4/7"
tp_name_pulse:          .asciz  "pad pulse"
tp_name_vblank_a:       .asciz  "vblank ack off 7"
tp_name_vblank_b:       .asciz  "vblank ack off 5"
tp_name_tx_a:           .asciz  "pad tx 7/8"
tp_name_tx_b:           .asciz  "pad tx 3/7"
# The port's two descriptors are "tty", the device the console set-up removes and its stream
# reopen opens (the boot's console, rom_console_log.s, is one too).
con_name_first:         .asciz  "tty"
con_name_second:        .asciz  "tty"
con_text_device:        .asciz  "expansion-2 console"
