# The drive layer's status positions, 0x80035D28-0x80035DA7: one word per command byte 0-31, the
# 1-based position of the drive's status byte in that command's result, 0 where the result has
# none. Every command that answers with its status puts it first; the two location reads and
# the test command answer without it, and 0x00 and 0x1F are no commands. The status decoding
# skips a result without a status byte, so a zero here for a command the drive layer polls
# (the status query above all) would leave the layer's decoded status unchanged for ever.
        .org    0x80035D28 - 0x80010000
drive_status_positions:                 # 80035D28
        .word   0, 1, 1, 1, 1, 1, 1, 1          # 0x00-0x07
        .word   1, 1, 1, 1, 1, 1, 1, 1          # 0x08-0x0F
        .word   0, 0, 1, 1, 1, 1, 1, 1          # 0x10-0x17
        .word   1, 0, 1, 1, 1, 1, 1, 0          # 0x18-0x1F
