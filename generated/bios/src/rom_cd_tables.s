# The jump tables of the kernel's CD-ROM interrupt handler (0xBFC0A070-0xBFC0A0E7): RAM addresses
# of the kernel code each entry continues at.

# ---- 0xBFC0A070: cause table, index = the controller's interrupt cause - 1 ----
        .org    0xa070
rom_cd_cause_table:
        .word   0x0B7C                  # 1 data ready
        .word   0x0CC0                  # 2 completion
        .word   0x0DF0                  # 3 acknowledge
        .word   0x1128                  # 4 data end
        .word   0x121C                  # 5 error

# ---- 0xBFC0A084: command table, index = CD command state - 1, for states 1-25 ----
# Our choice of bodies (see README.md): 0xC00 leaves the state for the command's second answer or
# for what follows, 0xD08 idles with event 0x20, 0xF50 ends a command run beside a parked read,
# 0xF28 and 0xFF8 stop at a BREAK for states no routine of the driver sends.
rom_cd_command_table:
        .word   0x0F40                  # 0x01 GetStat: the status byte to its destination
        .word   0x0D08                  # 0x02 SetLoc
        .word   0x0C00                  # 0x03 Play: reports and the data end follow
        .word   0x0C00                  # 0x04 Forward
        .word   0x0C00                  # 0x05 Backward
        .word   0x0F30                  # 0x06 ReadN: read started, event 0x20
        .word   0x0C00                  # 0x07 MotorOn: the completion follows
        .word   0x0C00                  # 0x08 Stop
        .word   0x0C00                  # 0x09 Pause
        .word   0x0C00                  # 0x0A Init
        .word   0x0F50                  # 0x0B Mute
        .word   0x0F50                  # 0x0C Demute
        .word   0x0F50                  # 0x0D SetFilter
        .word   0x0D08                  # 0x0E SetMode
        .word   0x0D08                  # 0x0F GetParam
        .word   0x0F28                  # 0x10 GetLocL (the acknowledge stops before the table)
        .word   0x0F28                  # 0x11 GetLocP (likewise)
        .word   0x0C00                  # 0x12 SetSession: the completion follows
        .word   0x1008                  # 0x13 GetTN: the table-of-contents walk
        .word   0x0F60                  # 0x14 GetTD: the walk's next track
        .word   0x0C00                  # 0x15 SeekL: the completion follows
        .word   0x0C00                  # 0x16 SeekP
        .word   0x0F28                  # 0x17
        .word   0x0F28                  # 0x18
        .word   0x0FF8                  # 0x19 Test
# 0xBFC0A0E8: the end of the table
