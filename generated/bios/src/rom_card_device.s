# The card event routine's state table (0xBFC09FAC) and the card device's descriptor
# (0xBFC09FD0-0xBFC0A01F), registered by 0xBFC02DD8 through B(0x47).

# ---- 0xBFC09FAC: the handler of each port state, read by the head 0xBFC00EE0 ----
# 1 the probe after a directory write-back finished, 2 a read, 3 a write, 4 a directory load,
# 7 the end of a write; the states no operation uses refuse.
        .org    0x9fac
card_state_table:
        .word   0xBFC01300              # 0 idle: refused
        .word   0xBFC00FB0              # 1 probe: ends with code 4
        .word   0xBFC00FB8              # 2 read step
        .word   0xBFC010C4              # 3 write step
        .word   0xBFC011E0              # 4 directory load step
        .word   0xBFC01300              # 5 refused
        .word   0xBFC01300              # 6 refused
        .word   0xBFC00F8C              # 7 end of a write
        .word   0xBFC01300              # 8 refused

# ---- 0xBFC09FD0: the card device "bu" (units 0x00 and 0x10). It moves the data itself (flag 0x10),
# a 128-byte sector at a time ----
card_device:
        .word   card_device_name        # +0x00 name "bu"
        .word   0x14                    # +0x04 flags: moves the data itself; block device
        .word   0x80                    # +0x08 block size
        .word   0xBFC09620              # +0x0C description "memory card"
        .word   0xBFC096CC              # +0x10 initialise: nothing to do
        .word   0xBFC01BC4              # +0x14 open
        .word   0xBFC096D4              # +0x18 action
        .word   0xBFC096CC              # +0x1C close: nothing to do
        .word   0xBFC096D4              # +0x20 control
        .word   0xBFC02640              # +0x24 read
        .word   0xBFC029A4              # +0x28 write
        .word   0xBFC01EEC              # +0x2C erase
        .word   0xBFC096D4              # +0x30
        .word   0xBFC02258              # +0x34 first file
        .word   0xBFC02144              # +0x38 next file
        .word   0xBFC019B4              # +0x3C format
        .word   0xBFC096D4              # +0x40
        .word   0xBFC023C8              # +0x44 rename
        .word   0xBFC096CC              # +0x48 remove: nothing to do
        .word   0xBFC017D0              # +0x4C busy test
