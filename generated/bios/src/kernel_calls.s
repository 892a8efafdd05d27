# Kernel call dispatch (RAM 0x2A80-0x2B1F) and the delay loop (0x2B20-0x2B5B).
#
# The stubs at 0xA0, 0xB0 and 0xC0 load t0 with their dispatcher and jump; the dispatcher jumps
# to entry t1 of its table with a0-a3, sp and ra untouched, so the function returns straight to
# the caller of the stub. t0 is left holding the vector (0xA0, 0xB0, 0xC0) for 0x2AFC.
# There is no bound check on t1.

        .macro  call_dispatch table, vector
        lui     $t0, 0
        addiu   $t0, $t0, \table
        sll     $t2, $t1, 2
        add     $t2, $t2, $t0
        lw      $t2, 0($t2)
        addiu   $t0, $zero, \vector
        jr      $t2
        nop
        .endm

        .org    0x2A80 - KBASE
        call_dispatch 0x200, 0xA0       # 0x2A80: table A (installed at 0x200 at boot)
        call_dispatch 0x49CC, 0xB0      # 0x2AA0: table B
        call_dispatch 0x494C, 0xC0      # 0x2AC0: table C

# ---- 0x2AE0: the fourth table, which no stub reaches ----
        addiu   $t0, $zero, 0x4B7C
        sll     $t2, $t1, 2
        add     $t2, $t2, $t0
        lw      $t2, 0($t2)
        nop
        jr      $t2
        nop

# ---- 0x2AFC: what every empty table entry holds: the fatal register report ----
call_no_function:
        lui     $v0, 0xBFC0
        addiu   $v0, $v0, 0x5C8C
        or      $a0, $t0, $zero         # the vector
        or      $a1, $t1, $zero         # the function number
        jr      $v0
        or      $a2, $ra, $zero         # the caller

# ---- 0x2B14: kernel call A 0x3F (message output) for the caller of this routine ----
call_message:
        addiu   $t2, $zero, 0xA0
        jr      $t2
        addiu   $t1, $zero, 0x3F

# ---- 0x2B20: delay: counts the caller's first argument slot from a0 down past 0 ----
delay:
        sw      $a0, 0($sp)
        lw      $v0, 0($sp)
        lw      $v1, 0($sp)
        nop
        addiu   $v1, $v1, -1
        beq     $v0, $zero, delay_done
        sw      $v1, 0($sp)
delay_loop:                             # 0x2B3C
        lw      $v0, 0($sp)
        lw      $v1, 0($sp)
        nop
        addiu   $v1, $v1, -1
        bne     $v0, $zero, delay_loop
        sw      $v1, 0($sp)
delay_done:                             # 0x2B54
        jr      $ra
        nop
