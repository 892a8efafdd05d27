# The command table of the queuing routine, 0x8002F718-0x8002F797: one word per drive command
# code 0-31; a non-zero word puts a command 2 (set the position) request with the same
# parameter bytes before the command. Marked are the commands that start at a position: play
# (0x03), read (0x06), the two seeks (0x15, 0x16) and the read without retries (0x1B).
# The request-id counter follows at 0x8002F798 and starts at 0.
        .org    0x8002F718 - 0x80010000
command_table:                          # 8002F718
        .word   0, 0, 0, 1, 0, 0, 1, 0          # 0x00-0x07
        .word   0, 0, 0, 0, 0, 0, 0, 0          # 0x08-0x0F
        .word   0, 0, 0, 0, 0, 1, 1, 0          # 0x10-0x17
        .word   0, 0, 0, 1, 0, 0, 0, 0          # 0x18-0x1F
