# The CD device's descriptor (0xBFC0A020-0xBFC0A06F), registered by 0xBFC030BC through B(0x47).
# The device moves the data itself (flag 0x10): read goes straight to CD read. It is read-only:
# every routine it lacks refuses.
        .org    0xa020
cd_device:
        .word   cd_device_name          # +0x00 name "cdrom"
        .word   0x10                    # +0x04 flags: the device moves the data itself
        .word   0x800                   # +0x08 block size (a sector; not a block device)
        .word   cd_device_text          # +0x0C description
        .word   rom_answer_zero         # +0x10 initialise
        .word   cd_open                 # +0x14 open
        .word   rom_answer_refuse       # +0x18 action
        .word   rom_answer_zero         # +0x1C close
        .word   rom_answer_refuse       # +0x20 control
        .word   cd_read                 # +0x24 read
        .word   rom_answer_refuse       # +0x28 write
        .word   rom_answer_refuse       # +0x2C
        .word   rom_answer_refuse       # +0x30
        .word   cd_first                # +0x34 first entry
        .word   cd_next                 # +0x38 next entry
        .word   rom_answer_refuse       # +0x3C format
        .word   rom_answer_refuse       # +0x40
        .word   rom_answer_refuse       # +0x44 rename
        .word   rom_answer_refuse       # +0x48 remove
        .word   rom_answer_refuse       # +0x4C
