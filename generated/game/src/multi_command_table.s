# The final-code table of the request of several commands, 0x8001620C-0x8001626F: one word per
# code 3-27, the place to go on at. The drive commands that start at the position the request
# sets (play 0x03, read 0x06, the seeks 0x15 and 0x16, the read without retries 0x1B) take the
# first copy of the queuing code, the drive's other commands the second; 0x17 and 0x18, which
# the drive does not take, are refused.
        .org    0x8001620C - 0x80010000
multi_command_table:                    # 8001620C
        .word   0x8001BC5C, 0x8001BD54, 0x8001BD54, 0x8001BC5C          # 0x03-0x06
        .word   0x8001BD54, 0x8001BD54, 0x8001BD54, 0x8001BD54          # 0x07-0x0A
        .word   0x8001BD54, 0x8001BD54, 0x8001BD54, 0x8001BD54          # 0x0B-0x0E
        .word   0x8001BD54, 0x8001BD54, 0x8001BD54, 0x8001BD54          # 0x0F-0x12
        .word   0x8001BD54, 0x8001BD54, 0x8001BC5C, 0x8001BC5C          # 0x13-0x16
        .word   0x8001BE98, 0x8001BE98, 0x8001BD54, 0x8001BD54          # 0x17-0x1A
        .word   0x8001BC5C                                              # 0x1B
