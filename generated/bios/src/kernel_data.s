# Kernel data at the end of the kernel copy (RAM 0x463C-0x4B9F): the system-call handler record,
# the call tables, the default exception-return buffer and the handler stack pointer.
#
# A call table entry holds the address of its function; every entry no routine fills yet holds
# 0x2AFC, which reports the call as fatal. README.md lists every entry and who fills it. To fill
# one, split the `empty` run around it with an `entry`; `table_end` checks the count.

        .macro  table_begin address
        .org    \address - KBASE
        .set    table_entries, 0
        .endm

        .macro  empty count
        .rept   \count
        .word   0x2AFC
        .endr
        .set    table_entries, table_entries + \count
        .endm

        .macro  entry address
        .word   \address
        .set    table_entries, table_entries + 1
        .endm

        .macro  table_end count
        .if     table_entries - \count
        .error  "call table with the wrong number of entries"
        .endif
        .endm

# ---- 0x463C: the system-call handler's record (pushed onto a priority list by 0x207C) ----
        .org    0x463C - KBASE
        .word   0                       # link
        .word   0                       # handler: none, the test routine does the work
        .word   0x1F6C                  # test: the system-call handler
        .word   0

# ---- 0x464C: image of call table A, copied to 0x200 at boot ----
        table_begin 0x464C
        empty   0x17                    # A 0x00-0x16
        entry   0xBFC05A44              # A 0x17: string compare
        entry   0xBFC05A68              # A 0x18: counted string compare
        empty   0x11                    # A 0x19-0x29
        entry   0xBFC085D8              # A 0x2A: memory copy
        empty   0x0F                    # A 0x2B-0x39
        entry   0xBFC05B9C              # A 0x3A: returns 0
        empty   0x04                    # A 0x3B-0x3E
        entry   0xBFC04F64              # A 0x3F: console formatted output
        empty   0x04                    # A 0x40-0x43
        entry   0xBFC057F0              # A 0x44: instruction-cache invalidation
        empty   0x04                    # A 0x45-0x48
        entry   0xBFC05474              # A 0x49: one GP0 word after the ready wait
        empty   0x28                    # A 0x4A-0x71
        entry   0xBFC03DA0              # A 0x72: the CD-ROM handler removal
        empty   0x05                    # A 0x73-0x77
        entry   0x12BC                  # A 0x78: CD-ROM seek request
        empty   0x03                    # A 0x79-0x7B
        entry   0x1398                  # A 0x7C: CD-ROM status request
        empty   0x01                    # A 0x7D
        entry   0x13F4                  # A 0x7E: CD-ROM read request
        empty   0x16                    # A 0x7F-0x94
        entry   0x1594                  # A 0x95: CD-ROM drive initialisation
        entry   0xBFC030BC              # A 0x96: register the CD device
        entry   0xBFC02DD8              # A 0x97: register the card device
        entry   0xBFC07D94              # A 0x98: register the console device (second descriptor)
        entry   0xBFC7FB4C              # A 0x99: register the boot's console (rom_console_log.s)
        empty   0x07                    # A 0x9A-0xA0
        entry   0xBFC07440              # A 0xA1: system error report (boot errors stop)
        entry   0xBFC03D28              # A 0xA2: install the CD-ROM handler records
        entry   0xBFC03DA0              # A 0xA3: remove them
        empty   0x1C                    # A 0xA4-0xBF
        table_end 0xC0

# ---- 0x494C: call table C ----
        table_begin 0x494C
        entry   0x1CE0                  # C 0x00: install the root counter records
        entry   0x207C                  # C 0x01: push the system-call handler record
        entry   0x1EB8                  # C 0x02: push a handler record
        entry   0x1EDC                  # C 0x03: unlink a handler record
        empty   0x02                    # C 0x04-0x05
        entry   0x27AC                  # C 0x06: the exception entry (its address only is read)
        entry   0xBFC05B64              # C 0x07: install the exception stub
        entry   0x2598                  # C 0x08: initialise heap 0
        empty   0x01                    # C 0x09
        entry   0x1D84                  # C 0x0A: root counter acknowledge flag swap
        empty   0x01                    # C 0x0B
        entry   0x1CA0                  # C 0x0C: install the default interrupt handler
        empty   0x05                    # C 0x0D-0x11
        entry   0xBFC04080              # C 0x12: device installation
        empty   0x09                    # C 0x13-0x1B
        entry   0xBFC05C14              # C 0x1C: table B entries shared into table A
        empty   0x03                    # C 0x1D-0x1F
        table_end 0x20

# ---- 0x49CC: call table B ----
        table_begin 0x49CC
        entry   0x2580                  # B 0x00: kernel allocation, from heap 0
        empty   0x06                    # B 0x01-0x06
        entry   0x2610                  # B 0x07: deliver a notification
        entry   0xBFC05648              # B 0x08: open a notification record
        entry   0xBFC05724              # B 0x09: close it
        entry   0xBFC0578C              # B 0x0A: wait for it
        entry   0xBFC0574C              # B 0x0B: test it
        entry   0xBFC056B4              # B 0x0C: enable it
        entry   0xBFC056EC              # B 0x0D: disable it
        empty   0x09                    # B 0x0E-0x16
        entry   0x29CC                  # B 0x17: return from the exception
        entry   0xBFC05B74              # B 0x18: exception-return buffer pointer to its default
        entry   0xBFC05B88              # B 0x19: exception-return buffer pointer to a0
        empty   0x06                    # B 0x1A-0x1F
        entry   0x26E4                  # B 0x20: clear signalled notifications
        empty   0x11                    # B 0x21-0x31
        entry   0xBFC046C0              # B 0x32: descriptor open
        entry   0xBFC04790              # B 0x33: seek
        entry   0xBFC04840              # B 0x34: read
        entry   0xBFC04974              # B 0x35: write
        entry   0xBFC04AA8              # B 0x36: close
        empty   0x06                    # B 0x37-0x3C
        entry   0xBFC04D1C              # B 0x3D: console character output
        empty   0x04                    # B 0x3E-0x41
        entry   0xBFC03F00              # B 0x42: first directory entry
        empty   0x04                    # B 0x43-0x46
        entry   0xBFC045E0              # B 0x47: device add
        empty   0x0E                    # B 0x48-0x55
        entry   0xBFC05BD8              # B 0x56: the address of table C
        empty   0x04                    # B 0x57-0x5A
        entry   0x40A0                  # B 0x5B: vblank acknowledge flag swap
        empty   0x04                    # B 0x5C-0x5F
        table_end 0x60

# ---- 0x4B4C: default exception-return buffer: ra, sp, fp, s0-s7, gp ----
# With no other buffer installed, the exception path ends in the context restore.
        .org    0x4B4C - KBASE
        .word   0x29CC
        .word   0x80008540              # sp and fp: the handler stack
        .word   0x80008540
        .rept   9
        .word   0
        .endr

# ---- 0x4B7C: the fourth call table ----
        table_begin 0x4B7C
        empty   0x02
        table_end 0x02

# ---- 0x4B84: the stack the handler routines run on; it grows down into 0x7000-0x853F ----
        .org    0x4B84 - KBASE
        .word   0x80008540

        .org    0x4BA0 - KBASE          # the rest of the kernel copy is 0
