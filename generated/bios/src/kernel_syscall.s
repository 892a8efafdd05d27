# System-call handler tail (RAM 0x2000-0x207B) and the installer of the system-call handler
# record (0x207C-0x2087).
#
# The handler starts in the low half at 0x1F6C (v0 = the current TCB, a0 = the address of the
# current-TCB pointer) and branches into the arms below; every arm leaves through the handler's
# exit at 0x1FD4, which restores the thread from its TCB. The cuts at 0x2000-0x2014, 0x203C and
# 0x2040 are generated-function boundaries only: the code runs straight through them.

# ---- 0x2000: code 1 (enter a critical section), entered from 0x1FFC with a0 = the saved SR ----
        .org    0x2000 - KBASE
        nop                             # load delay of the SR load at 0x1FFC
        andi    $v1, $a0, 0x404
        xori    $v1, $v1, 0x404
        sltiu   $v1, $v1, 1             # 1 when interrupts were enabled
        sw      $v1, 0x10($v0)          # the thread's v0
        addiu   $v1, $zero, -0x405      # 0xFFFFFBFB
        and     $a0, $a0, $v1
        j       0x1FD4
sc_code2:                               # 0x2020
        sw      $a0, 0x94($v0)          # delay slot of the code-1 arm: SR with 0x404 cleared
# ---- 0x2024: code 2 (leave a critical section) ----
        lw      $v1, 0x94($v0)
        nop
        ori     $v1, $v1, 0x404
        j       0x1FD4                  # 0x2030
        sw      $v1, 0x94($v0)
# ---- 0x2038: code 3 (switch to the thread whose TCB is the saved a1) ----
        lw      $v1, 0x1C($v0)
        nop                             # 0x203C
        sw      $v1, 0($a0)             # 0x2040: the current-TCB pointer
        addiu   $v1, $zero, 1           # 0x2044
        j       0x1FD4
        sw      $v1, 0x10($v0)          # the old thread's v0 = 1
# ---- 0x2050: any other exception: notify, then kernel call A 0x40 ----
        lui     $a0, 0xF000
        ori     $a1, $zero, 0x1000
        jal     0x2610                  # 0x2058: class 0xF0000010, spec 0x1000
        addiu   $a0, $a0, 0x10
        addiu   $t1, $zero, 0x40        # 0x2060
        lw      $ra, 0x14($sp)
        addiu   $t9, $zero, 0xA0
        jr      $t9
        addiu   $sp, $sp, 0x18          # 0x2070
# ---- 0x2074: an interrupt: not the system-call handler's business ----
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0x207C: pushes the system-call handler record 0x463C at the head of priority a0 ----
        lui     $a1, 0
        j       0x1EB8
        addiu   $a1, $a1, 0x463C
