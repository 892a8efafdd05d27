# The final launch 0xBFC06C54 and the boot sequence 0xBFC06C7C-0xBFC0738F: kernel installation,
# the kernel's services with the ROM's defaults, the boot shell, the configuration file, the
# services again with the configured values, the boot executable's load and entry.
# RAM the sequence keeps: the jump buffer 0xAE58 of its guards, the configuration words 0xAE88
# (threads), 0xAE8C (notification records), 0xAE90 (stack), the executable path 0xADD8, the
# argument text 0x180, the configuration text 0x8598 and the executable header block 0x8D98.

# ---- 0xBFC06C54: final launch: interrupts on and off, GPU display off, then 0xBFC06634 ----
        .org    0x6c54
rom_final_launch:
        or      $v1, $a0, $zero
        addiu   $a0, $zero, 2
        syscall                         # 0xBFC06C5C: interrupts on
        addiu   $a0, $zero, 1
        syscall                         # 0xBFC06C64: interrupts off
        lui     $a0, 0x0300
        lui     $v0, 0x1f80
        sw      $a0, 0x1814($v0)        # 0xBFC06C70: GP1 0x03, display off
        j       0xBFC06634
        or      $a0, $v1, $zero

# ---- 0xBFC06C7C: the boot sequence: a0 = configuration file path, a1 = default executable
# path; does not return ----
        .org    0x6c7c
rom_boot_sequence:
        addiu   $sp, $sp, -112
        addiu   $v0, $zero, 1
        addiu   $v1, $zero, -0x402      # 0xFFFFFBFE
        sw      $s0, 96($sp)
        lui     $s0, 0xbf80
        sw      $ra, 108($sp)
        sw      $s2, 104($sp)
        sw      $s1, 100($sp)
        sw      $a0, 112($sp)
        sw      $a1, 116($sp)
        sb      $v0, 0x2041($s0)        # POST 1
        mfc0    $v0, $12
        nop
        and     $v0, $v0, $v1           # interrupts off, interrupt-controller bit off
        mtc0    $v0, $12
        nop
        jal     0xBFC069F4              # SPU silent
        nop
        addiu   $v0, $zero, 2           # 0xBFC06CC4
        jal     0xBFC05E10              # the kernel image to RAM 0x500
        sb      $v0, 0x2041($s0)        # POST 2
        addiu   $v0, $zero, 3           # 0xBFC06CD0
        jal     0xBFC05E54              # call table A to RAM 0x200
        sb      $v0, 0x2041($s0)        # POST 3
        jal     0xBFC05B24              # 0xBFC06CDC: the call stubs
        nop
        addiu   $t1, $zero, 0x1c        # 0xBFC06CE4: C 0x1C
        addiu   $s1, $zero, 0xc0
        jalr    $s1
        nop
        jalr    $s1                     # 0xBFC06CF4: C 0x07
        addiu   $t1, $zero, 0x07
        addiu   $t1, $zero, 0x18        # 0xBFC06CFC: B 0x18
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        nop
        addiu   $v0, $zero, 4           # 0xBFC06D0C
        jal     0xBFC069F4
        sb      $v0, 0x2041($s0)        # POST 4
        sw      $zero, 0x1074($s0)      # 0xBFC06D18: interrupt mask
        or      $v0, $zero, $zero
        sw      $zero, 0x1070($s0)      # interrupt status
        lw      $a0, 0x4c68($zero)
        jalr    $s1                     # C 0x12
        addiu   $t1, $zero, 0x12
# the banner
        addiu   $v0, $zero, 5           # 0xBFC06D30
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x63ec       # 0xBFC09C14
        addiu   $a2, $zero, 8
        addiu   $a0, $sp, 16
        sb      $v0, 0x2041($s0)        # POST 5
        jal     0xBFC085D8
        nop
        addiu   $a2, $zero, 57          # 0xBFC06D50
        or      $a1, $zero, $zero
        jal     0xBFC086C4
        addiu   $a0, $sp, 24
        lui     $v0, 0xbfc0             # 0xBFC06D60
        addiu   $v0, $v0, 0x80
        lui     $v1, 0xbfc0
        addiu   $v1, $v1, 0x80
        beq     $v1, $v0, rom_boot_banner
        nop
        lw      $v0, 4($v1)             # 0xBFC06D78: never run: the build record's count
        nop
        sltiu   $a3, $v0, 33
        bne     $a3, $zero, rom_boot_record
        nop
        addiu   $v0, $zero, 32          # 0xBFC06D8C
rom_boot_record:                        # 0xBFC06D90
        lui     $a0, 0xbfc0
        addiu   $a0, $a0, 0x80
        lw      $t2, 0($a0)
        addiu   $a1, $sp, 16
        or      $t1, $v0, $zero
        or      $a3, $zero, $zero
        addu    $a0, $a0, $t2
        lui     $a2, 0xbfc1
        addiu   $a2, $a2, -0x6570       # 0xBFC09A90: the hexadecimal digits
rom_boot_record_loop:                   # 0xBFC06DB4
        bne     $a3, $t1, rom_boot_record_byte
        nop
        sll     $v0, $v0, 1             # 0xBFC06DBC
        addu    $v0, $sp, $v0
        sb      $zero, 16($v0)
rom_boot_banner:                        # 0xBFC06DC8
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x655c       # 0xBFC09AA4
        jal     0xBFC04F64
        addiu   $a1, $sp, 16
        lui     $v0, 0xbf80             # 0xBFC06DD8
        addiu   $v1, $zero, 6
        sb      $v1, 0x2041($v0)        # POST 6
        jal     0xBFC069F4
        lui     $s1, 0x1
# the kernel's services with the ROM's defaults
        lui     $a0, 0xbfc1             # 0xBFC06DEC
        lw      $v1, -0x6a08($a0)       # 0xBFC095F8
        nop
        sw      $v1, -0x5178($s1)       # 0xAE88
        lw      $v1, -0x6a04($a0)       # 0xBFC095FC
        lw      $v0, -0x6a00($a0)       # 0xBFC09600
        nop
        addiu   $s2, $s1, -0x5178
        sw      $v1, 4($s2)
        addiu   $a0, $a0, -0x6500       # 0xBFC09B00
        jal     0xBFC04F64
        sw      $v0, 8($s2)
        addiu   $t1, $zero, 0x08        # 0xBFC06E1C: C 0x08, heap 0x8DD8
        addiu   $a1, $zero, 0x2000
        addiu   $s0, $zero, 0xc0
        nop
        jalr    $s0
        addiu   $a0, $s1, -0x7228       # 0x8DD8
        jal     0xBFC06A38              # 0xBFC06E34: handler list table
        nop
        addiu   $t1, $zero, 0x01        # 0xBFC06E3C: C 0x01
        jalr    $s0
        or      $a0, $zero, $zero
        addiu   $t1, $zero, 0x0c        # 0xBFC06E48: C 0x0C
        jalr    $s0
        addiu   $a0, $zero, 3
        lw      $a0, 4($s2)             # 0xBFC06E54
        jal     0xBFC05578              # notification records
        nop
        lw      $a1, 0($s2)             # 0xBFC06E60
        jal     0xBFC06728              # process and thread tables
        addiu   $a0, $zero, 1
        or      $t1, $zero, $zero       # 0xBFC06E6C: C 0x00
        jalr    $s0
        addiu   $a0, $zero, 1
        lui     $a0, 0x1                # 0xBFC06E78
        jal     0xBFC069F4
        addiu   $a0, $a0, -0x51a8       # 0xAE58
        jal     0xBFC066B0              # 0xBFC06E84
        nop
        bne     $v0, $zero, rom_boot_fail      # 0xBFC06E8C
        addiu   $a0, $zero, 0x385
# the boot shell and the devices
        lui     $s0, 0xbf80             # 0xBFC06E94
        addiu   $v0, $zero, 7
        addiu   $a0, $zero, 7
        jal     0xBFC074DC
        sb      $v0, 0x2041($s0)        # POST 7
        addiu   $v0, $zero, 8           # 0xBFC06EA8
        sb      $v0, 0x2041($s0)        # POST 8
        sw      $zero, 0x1074($s0)
        jal     0xBFC02FB8
        sw      $zero, 0x1070($s0)
        lui     $a0, 0x1                # 0xBFC06EBC
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        beq     $v0, $zero, rom_boot_expansion  # 0xBFC06EC8
        addiu   $a0, $zero, 0x399
rom_boot_fail:                         # 0xBFC06ED0
        jal     0xBFC06A10
        nop
rom_boot_record_byte:                   # 0xBFC06ED8
        lbu     $v0, 12($a0)
        addiu   $a0, $a0, 1
        andi    $v1, $v0, 0xf
        addu    $v1, $a2, $v1
        lbu     $v1, 0($v1)
        srl     $v0, $v0, 4
        sb      $v1, 0($a1)
        addu    $v0, $a2, $v0
        lbu     $v0, 0($v0)
        addiu   $a3, $a3, 1
        sb      $v0, 1($a1)
        j       rom_boot_record_loop
        addiu   $a1, $a1, 2
rom_boot_expansion:                     # 0xBFC06F0C
        jal     0xBFC07484
        nop
        lui     $a0, 0xbfc1             # 0xBFC06F14
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x64f0       # 0xBFC09B10
        lui     $a0, 0x1                # 0xBFC06F20
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC06F2C
        addiu   $a0, $zero, 0x386
        lui     $v0, 0xbf80             # 0xBFC06F34
        addiu   $v1, $zero, 9
        sb      $v1, 0x2041($v0)        # POST 9
        lui     $a0, 0x1
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC06F4C
        addiu   $a0, $zero, 0x387
# the configuration file
        addiu   $t1, $zero, 0x32        # 0xBFC06F54: B 0x32, open
        lw      $a0, 112($sp)
        addiu   $v0, $zero, 0xb0
        jalr    $v0
        addiu   $a1, $zero, 1
        bgez    $v0, rom_boot_config    # 0xBFC06F68
        sw      $v0, 88($sp)
        lui     $a0, 0x1                # 0xBFC06F70: no file
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC06F7C
        addiu   $a0, $zero, 0x391
        sw      $zero, 0x180($zero)     # 0xBFC06F84: no arguments
rom_boot_defaults:                      # 0xBFC06F88
        lui     $v0, 0xbfc1
        lui     $t0, 0x1
        lw      $v1, -0x6a08($v0)
        nop
        sw      $v1, -0x5178($t0)
        lw      $v1, -0x6a04($v0)
        lw      $v0, -0x6a00($v0)
        lw      $a1, 116($sp)           # the default executable path
        nop
        sw      $v1, -0x5174($t0)
        addiu   $a0, $t0, -0x5228       # 0xADD8
        nop
        jal     0xBFC06A8C
        sw      $v0, -0x5170($t0)
        lui     $a0, 0x1                # 0xBFC06FC0
# the kernel's services with the configured values
rom_boot_services:                      # 0xBFC06FC4
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC06FCC
        addiu   $a0, $zero, 0x388
        lui     $a0, 0xbfc1             # 0xBFC06FD4
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x6500       # 0xBFC09B00
        addiu   $t1, $zero, 0x08        # 0xBFC06FE0: C 0x08
        addiu   $a1, $zero, 0x2000
        addiu   $s0, $zero, 0xc0
        lui     $a0, 0x1
        jalr    $s0
        addiu   $a0, $a0, -0x7228       # 0x8DD8
        jal     0xBFC06A38              # 0xBFC06FF8
        nop
        addiu   $t1, $zero, 0x01        # 0xBFC07000: C 0x01
        jalr    $s0
        or      $a0, $zero, $zero
        addiu   $t1, $zero, 0x0c        # 0xBFC0700C: C 0x0C
        lui     $s1, 0x1
        jalr    $s0
        addiu   $a0, $zero, 3
        lw      $a0, -0x5174($s1)       # 0xBFC0701C: 0xAE8C
        nop
        jal     0xBFC05578
        nop
        lw      $a1, -0x5178($s1)       # 0xBFC0702C: 0xAE88
        jal     0xBFC06728
        addiu   $a0, $zero, 1
        or      $t1, $zero, $zero       # 0xBFC07038: C 0x00
        jalr    $s0
        addiu   $a0, $zero, 1
        jal     0xBFC02E70              # 0xBFC07044: system events
        nop
        lui     $a0, 0xbfc1             # 0xBFC0704C
        addiu   $a0, $a0, -0x6490       # 0xBFC09B70
        lui     $a1, 0x1
        jal     0xBFC04F64
        addiu   $a1, $a1, -0x5228       # 0xADD8
        lui     $a0, 0x1                # 0xBFC07060
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC0706C
        addiu   $a0, $zero, 0x389
# user RAM cleared, the executable loaded and entered
        lui     $v0, 0x3fff             # 0xBFC07074
        ori     $v0, $v0, 0xffff
        and     $v0, $sp, $v0
        lui     $v1, 0x1
        subu    $a2, $v0, $v1
        or      $a1, $zero, $zero
        nop
        addiu   $v0, $zero, 0x540
        nop
        jalr    $v0                     # the kernel's fill, 0xA0010000 up to the stack
        lui     $a0, 0xa001
        lui     $s2, 0x1                # 0xBFC070A0
        addiu   $a0, $s2, -0x5228       # 0xADD8
        nop
        jal     0xBFC063E4
        addiu   $a1, $s2, -0x7268       # 0x8D98
        beq     $v0, $zero, rom_boot_fail      # 0xBFC070B4
        addiu   $a0, $zero, 0x38a
        addiu   $s0, $s2, -0x7268       # 0xBFC070BC
        lw      $a3, 12($s0)            # text size
        lw      $a2, 8($s0)             # text address
        lw      $a1, 0($s0)             # entry PC
        addiu   $s1, $s2, -0x5178
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x647c       # 0xBFC09B84
        jal     0xBFC04F64
        nop
        lw      $a2, 8($s1)             # 0xBFC070E0
        lw      $a1, 0($s0)
        lui     $a0, 0xbfc1
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x6450       # 0xBFC09BB0
        lw      $a1, 8($s1)             # 0xBFC070F4
        or      $a2, $zero, $zero
        lui     $a0, 0xbfc1
        sw      $a1, 32($s0)            # stack base
        addiu   $a0, $a0, -0x6428       # 0xBFC09BD8
        jal     0xBFC04F64
        sw      $zero, 36($s0)          # stack size
        addiu   $a0, $zero, 1           # 0xBFC07110
        syscall                         # 0xBFC07114: interrupts off
        lui     $a0, 0x1
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC07124
        addiu   $a0, $zero, 0x38b
        or      $a2, $zero, $zero       # 0xBFC0712C
        addiu   $a1, $zero, 1
        nop
        jal     0xBFC06C54
        addiu   $a0, $s2, -0x7268       # 0x8D98
        lui     $a0, 0xbfc1             # 0xBFC07140: the executable returned
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x63fc       # 0xBFC09C04
        b       rom_boot_fail          # 0xBFC0714C
        addiu   $a0, $zero, 0x38c
# the configuration file opened: read, close, parse
rom_boot_config:                        # 0xBFC07154
        lui     $a0, 0xbfc1
        lw      $a1, 112($sp)
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x64dc       # 0xBFC09B24
        lui     $a0, 0x1                # 0xBFC07164
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC07170
        addiu   $a0, $zero, 0x38f
        addiu   $t1, $zero, 0x34        # 0xBFC07178: B 0x34, read
        lui     $s0, 0x1
        lw      $a0, 88($sp)
        addiu   $s1, $zero, 0xb0
        addiu   $a2, $zero, 0x800
        jalr    $s1
        addiu   $a1, $s0, -0x7a68       # 0x8598
        beq     $v0, $zero, rom_boot_defaults   # 0xBFC07194: nothing read
        addiu   $s0, $s0, -0x7a68
        addu    $s0, $s0, $v0           # 0xBFC0719C
        sb      $zero, 0($s0)           # the text ends
        addiu   $t1, $zero, 0x36        # B 0x36, close
        lw      $a0, 88($sp)
        jalr    $s1
        nop
        lui     $a0, 0x1                # 0xBFC071B4
        jal     0xBFC066B0
        addiu   $a0, $a0, -0x51a8
        bne     $v0, $zero, rom_boot_fail      # 0xBFC071C0
        addiu   $a0, $zero, 0x390
        lui     $s0, 0x1                # 0xBFC071C8
        addiu   $a2, $zero, 12
        or      $a1, $zero, $zero
        jal     0xBFC086C4              # the three words 0
        addiu   $a0, $s0, -0x5178       # 0xAE88
        sb      $zero, -0x5228($s0)     # 0xBFC071DC: no path yet
        addiu   $a0, $s0, -0x5178
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x64c8       # 0xBFC09B38
        nop
        jal     0xBFC0748C              # the value, else its default
        sb      $zero, 0x180($zero)     # no arguments yet
        addiu   $a0, $s0, -0x5174       # 0xBFC071F8: 0xAE8C
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x64c4       # 0xBFC09B3C
        jal     0xBFC0748C              # the value, else its default
        nop
        addiu   $a0, $s0, -0x5170       # 0xBFC0720C: 0xAE90
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x64bc       # 0xBFC09B44
        jal     0xBFC0748C              # the value, else its default
        nop
        addiu   $a0, $s0, -0x7a68       # 0xBFC07220: 0x8598
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x64b4       # 0xBFC09B4C: the executable line's key
        addiu   $t1, $zero, 10
        addiu   $t2, $zero, 13
        nop
rom_boot_key:                           # 0xBFC07238
        jal     0xBFC069B8
        addiu   $a2, $zero, 4
        bne     $v0, $zero, rom_boot_key_skip   # 0xBFC07240
        or      $t0, $v0, $zero
        addiu   $a1, $a0, 4             # 0xBFC07248: the key matched
        addiu   $a2, $zero, 61          # '='
rom_boot_key_eq:                        # 0xBFC07250
        lb      $a0, 0($a1)
        addiu   $a1, $a1, 1
        bne     $a0, $zero, rom_boot_key_eq_test
        nop
rom_boot_path:                          # 0xBFC07260
        addiu   $a2, $s0, -0x5228       # 0xADD8
        addiu   $t1, $zero, 10
        nop
rom_boot_path_byte:                     # 0xBFC0726C
        lb      $a3, 0($a1)
        addiu   $a1, $a1, 1
        jal     0xBFC0699C
        or      $a0, $a3, $zero
        beq     $v0, $zero, rom_boot_path_end_test      # 0xBFC0727C
        nop
        beq     $t0, $zero, rom_boot_path_byte  # 0xBFC07284: leading white space
        nop
rom_boot_path_end_test:                 # 0xBFC0728C
        beq     $a3, $t1, rom_boot_path_end
        slti    $v0, $a3, 11
        beq     $v0, $zero, rom_boot_path_high  # 0xBFC07294
        nop
        beq     $a3, $zero, rom_boot_path_end   # 0xBFC0729C
        addiu   $v0, $zero, 9
rom_boot_path_sep:                      # 0xBFC072A4
        beq     $a3, $v0, rom_boot_args
        addiu   $t0, $zero, 1
        sb      $a3, 0($a2)             # 0xBFC072AC
        b       rom_boot_path_byte
        addiu   $a2, $a2, 1
rom_boot_key_line:                      # 0xBFC072B8
        beq     $v0, $t1, rom_boot_key
        nop
        beq     $v0, $t2, rom_boot_key  # 0xBFC072C0
        nop
rom_boot_key_skip:                      # 0xBFC072C8
        lb      $v0, 0($a0)
        nop
        bne     $v0, $zero, rom_boot_key_line
        addiu   $a0, $a0, 1
        j       rom_boot_services       # 0xBFC072D8: no executable line
        lui     $a0, 0x1
rom_boot_key_eq_test:                   # 0xBFC072E0
        beq     $a0, $a2, rom_boot_path
        nop
        jal     0xBFC0699C              # 0xBFC072E8
        nop
        bne     $v0, $zero, rom_boot_key_eq     # 0xBFC072F0
        lui     $a0, 0x1
        j       rom_boot_services       # 0xBFC072F8: not the key after all
        nop
rom_boot_path_high:                     # 0xBFC07300
        addiu   $v0, $zero, 13
        bne     $a3, $v0, rom_boot_path_sep
        addiu   $v0, $zero, 32
rom_boot_path_end:                      # 0xBFC0730C
        sb      $zero, 0($a2)
        addiu   $v0, $zero, 0x180
rom_boot_line_done:                     # 0xBFC07314
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x64ac       # 0xBFC09B54
        lui     $a1, 0x1
        addiu   $a1, $a1, -0x5228       # 0xADD8
        jal     0xBFC04F64
        sb      $zero, 0($v0)           # the argument text ends
        lui     $a0, 0xbfc1             # 0xBFC0732C
        addiu   $a0, $a0, -0x64a0       # 0xBFC09B60
        jal     0xBFC04F64
        addiu   $a1, $zero, 0x180
        j       rom_boot_services       # 0xBFC0733C
        lui     $a0, 0x1
rom_boot_args:                          # 0xBFC07344
        sb      $zero, 0($a2)
        addiu   $v0, $zero, 0x180
        addiu   $a2, $zero, 0x2401      # bits 0, 10 and 13: the bytes that end the text
        addiu   $a3, $zero, 0x1ff
rom_boot_args_byte:                     # 0xBFC07354
        addu    $t0, $a1, $v0
        lb      $v1, -0x180($t0)
        nop
        andi    $a0, $v1, 0xff
        sltiu   $a0, $a0, 14
        beq     $a0, $zero, rom_boot_args_full
        srlv    $a0, $a2, $v1
        andi    $a0, $a0, 1             # 0xBFC07370
        bne     $a0, $zero, rom_boot_line_done
        nop
rom_boot_args_full:                     # 0xBFC0737C
        beq     $v0, $a3, rom_boot_line_done
        nop
        sb      $v1, 0($v0)             # 0xBFC07384
        b       rom_boot_args_byte
        addiu   $v0, $v0, 1
