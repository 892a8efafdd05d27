# The two descriptors of the expansion-2 console device (0xBFC0A380-0xBFC0A41F), handed to B0:47
# by 0xBFC07DA8 (the first) and 0xBFC07D94 (the second). Both name the same routines: a
# character device (flag 1) that is a console (flag 2), whose reads and writes go through the
# transfer routine; close answers 0, what it lacks refuses. Both are named "tty". The boot's
# console selection (0) installs neither: its A(0x99) registers rom_console_log.s's console.
        .macro  con_descriptor name
        .word   \name                   # +0x00 name
        .word   3                       # +0x04 flags
        .word   0                       # +0x08 block size: not a block device
        .word   con_text_device         # +0x0C description
        .word   con_init                # +0x10 initialise
        .word   con_open                # +0x14 open
        .word   con_transfer            # +0x18 action: 1 read, 2 write
        .word   rom_answer_zero         # +0x1C close
        .word   con_control             # +0x20 control
        .rept   11                      # +0x24-+0x4C
        .word   rom_answer_refuse
        .endr
        .endm

        .org    0xa380
con_device_first:
        con_descriptor con_name_first
        .org    0xa3d0
con_device_second:
        con_descriptor con_name_second
