# The queued-request handler's jump table, 0x8001680C-0x80016873: one word per drive command
# 0x02-0x1B. Set location makes its parameters the location; stop and pause record themselves at
# 0x80035C86; play and the reads (handled before the table is read) name the read-command entry;
# every other command only ends the request.
        .org    0x8001680C - 0x80010000
        .set    dr_location, 0x80024C0C
        .set    dr_halted, 0x80024C34
        .set    dr_read_command, 0x80024C48
        .set    dr_end, 0x80024C5C
drive_response_table:                   # 8001680C
        .word   dr_location, dr_read_command, dr_end, dr_end            # 0x02-0x05
        .word   dr_read_command, dr_end, dr_halted, dr_halted           # 0x06-0x09
        .word   dr_end, dr_end, dr_end, dr_end                          # 0x0A-0x0D
        .word   dr_end, dr_end, dr_end, dr_end                          # 0x0E-0x11
        .word   dr_end, dr_end, dr_end, dr_end                          # 0x12-0x15
        .word   dr_end, dr_end, dr_end, dr_end                          # 0x16-0x19
        .word   dr_end, dr_read_command                                 # 0x1A-0x1B
