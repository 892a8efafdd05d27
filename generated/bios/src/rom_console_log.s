# The console that the boot installs (0xBFC7FB00-0xBFC7FBBB, section .font, past the font): the
# device of the descriptor 0xBFC7FB60, registered by A(0x99), a "tty" that touches no port.
# Nothing is attached to expansion region 2 on this machine (it reads all ones), so the port
# console would see a received byte on every poll and drain for ever. Its writes hand each byte
# to the console byte routine below, the site at which the runtime's text log takes the guest's
# console text; its reads find nothing.
#
# Line ends: the BIOS's character output ends a line with a carriage return alone, the game's
# console output with a carriage return and a line feed. The log ends its lines at line feeds
# and drops carriage returns, so a carriage return goes to it as a line feed and a line feed
# not at all.

# ---- 0xBFC7FB00: write (a0 FCB, a1 buffer, a2 count); v0 = the count ----
        .org    0xbfc7fb00 - 0xbfc66000
con_log_write:
        or      $t0, $ra, $zero
        addu    $t1, $a1, $a2           # the end of the buffer
con_log_write_next:                     # 0xBFC7FB08
        beq     $a1, $t1, con_log_write_done
        addiu   $t2, $zero, 10
        lbu     $a0, 0($a1)             # 0xBFC7FB10
        addiu   $a1, $a1, 1
        beq     $a0, $t2, con_log_write_next    # a line feed: the carriage return ended the line
        xori    $v1, $a0, 13
        bne     $v1, $zero, con_log_write_byte  # 0xBFC7FB20
        nop
        addiu   $a0, $zero, 10          # 0xBFC7FB28: a carriage return ends the line
con_log_write_byte:                     # 0xBFC7FB2C
        # bit 8 set: the log takes the byte as it is, a tab included
        jal     con_log_byte
        ori     $a0, $a0, 0x100
        beq     $zero, $zero, con_log_write_next    # 0xBFC7FB34
        nop
con_log_write_done:                     # 0xBFC7FB3C
        jr      $t0
        or      $v0, $a2, $zero

# ---- 0xBFC7FB44: one console byte (a0, bit 8 set); the guest sees a return ----
con_log_byte:
        jr      $ra
        nop

# ---- 0xBFC7FB4C: the registration, A(0x99): B0:47 with the descriptor below ----
con_log_register:
        ori     $t1, $zero, 0x47
        lui     $a0, 0xBFC8
        ori     $t9, $zero, 0xB0
        jr      $t9
        addiu   $a0, $a0, -0x04A0       # 0xBFC7FB60

# ---- 0xBFC7FB60: the descriptor: a console character device (flags 1 and 2) whose reads and
# writes go straight to its read and write routines (flag 0x10); its open does not mark the file
# for the port drain (control 0x6602) that every transfer sends to the open console files ----
        .org    0xbfc7fb60 - 0xbfc66000
con_log_device:
        .word   con_log_name            # +0x00 name
        .word   0x13                    # +0x04 flags
        .word   0                       # +0x08 block size: not a block device
        .word   con_log_text            # +0x0C description
        .word   rom_answer_zero         # +0x10 initialise
        .word   rom_answer_zero         # +0x14 open
        .word   rom_answer_refuse       # +0x18 action: not used (flag 0x10)
        .word   rom_answer_zero         # +0x1C close
        .word   rom_answer_zero         # +0x20 control
        .word   rom_answer_zero         # +0x24 read: nothing is ever received
        .word   con_log_write           # +0x28 write
        .rept   7                       # +0x2C-+0x44
        .word   rom_answer_refuse
        .endr
        .word   rom_answer_zero         # +0x48 remove
        .word   rom_answer_refuse       # +0x4C
con_log_name:                           # 0xBFC7FBB0
        .asciz  "tty"
con_log_text:                           # 0xBFC7FBB4
        .asciz  "console"
