# Kernel file calls and the one-shot directory hook, 0x80029964-0x80029C53. The word after each
# of the first four stubs belongs to no routine; the one after the write stub is a dispatch entry
# that runs on into the hooked directory search.
#
# The device table: its address at 0x150, its size in bytes at 0x154, 80 bytes an entry (+0x00 the
# name's address, 0 = free; +0x34 the first-file function). Its entry count is the size / 80, as
# the high word of size x 0xCCCCCCCD >> 6; both routines work it out again at every step.
        .org    0x80029964 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 80029964: B-function 0x32, open
        jr      $t2
        addiu   $t1, $zero, 0x32
        .word   0
        addiu   $t2, $zero, 0xB0        # 80029974: B-function 0x36, close
        jr      $t2
        addiu   $t1, $zero, 0x36
        .word   0
        addiu   $t2, $zero, 0xB0        # 80029984: B-function 0x33, seek
        jr      $t2
        addiu   $t1, $zero, 0x33
        .word   0
        addiu   $t2, $zero, 0xB0        # 80029994: B-function 0x34, read
        jr      $t2
        addiu   $t1, $zero, 0x34
        .word   0
        addiu   $t2, $zero, 0xB0        # 800299A4: B-function 0x35, write
        jr      $t2
        addiu   $t1, $zero, 0x35
        nop                             # 800299B0

# The device table's end into v0 (t1, t0 free): table + (size / 80) x 80.
        .macro  table_end
        lw      $t1, 0x150($zero)
        lw      $v0, 0x154($zero)
        lui     $t0, 0xCCCC
        ori     $t0, $t0, 0xCCCD
        multu   $v0, $t0
        mfhi    $v0
        nop
        nop
        srl     $v0, $v0, 6
        sll     $t0, $v0, 2
        addu    $v0, $t0, $v0
        sll     $v0, $v0, 4
        addu    $v0, $t1, $v0
        .endm

# 800299B4: a0 = path, a1 = directory entry buffer. The device part of the path goes to
# 0x800CB918 (unbounded, as the kernel's callers keep it short), the matching device's first-file
# function is saved at 0x800CB910 and replaced by the hook, then B-function 0x42 searches.
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)            # 800299C4
        sw      $ra, 32($sp)
        addu    $s2, $a0, $zero
        addu    $s3, $a1, $zero
        lui     $s0, 0x800D             # 800299D4
        addiu   $s0, $s0, -0x46E8       # 0x800CB918, the device name
        lb      $v0, 0($s2)
        nop
        addu    $v1, $s2, $zero
        slti    $t0, $v0, 0x3B          # 800299E8: below ';' ends the name
        bne     $t0, $zero, dir_name_end
        addu    $a0, $s0, $zero
dir_name_copy:                          # 800299F4
        sb      $v0, 0($a0)
        addiu   $v1, $v1, 1
        lb      $v0, 0($v1)
        nop
        addiu   $a0, $a0, 1
        slti    $t0, $v0, 0x3B          # 80029A08
        beq     $t0, $zero, dir_name_copy
        nop
dir_name_end:                           # 80029A14
        sb      $zero, 0($a0)
        lw      $s1, 0x150($zero)
dir_find:                               # 80029A1C: the first entry of that name
        table_end
        sltu    $t0, $s1, $v0
        beq     $t0, $zero, dir_none
        nop
        lw      $a0, 0($s1)
        nop
        beq     $a0, $zero, dir_find_next
        addu    $a1, $s0, $zero
        jal     0x8001C538
        nop
        beq     $v0, $zero, dir_found
        nop
dir_find_next:
        beq     $zero, $zero, dir_find
        addiu   $s1, $s1, 80
dir_found:                              # 80029A84: its own function, kept for the hook
        lw      $v0, 0x34($s1)
        lui     $t0, 0x800D
        sw      $v0, -0x46F0($t0)       # 0x800CB910
        lw      $s1, 0x150($zero)
dir_hook:                               # 80029A94: the same entry again: the hook in its place
        table_end
        sltu    $t0, $s1, $v0
        beq     $t0, $zero, dir_search
        nop
        lw      $a0, 0($s1)
        nop
        beq     $a0, $zero, dir_hook_next
        addu    $a1, $s0, $zero
        jal     0x8001C538
        nop
        beq     $v0, $zero, dir_hooked
        nop
dir_hook_next:
        beq     $zero, $zero, dir_hook
        addiu   $s1, $s1, 80
dir_hooked:
        lui     $v0, 0x8003
        addiu   $v0, $v0, -0x64B0       # 0x80029B50
        sw      $v0, 0x34($s1)
dir_search:                             # 80029B08
        addu    $a0, $s2, $zero
        jal     0x8002C6E8              # B-function 0x42
        addu    $a1, $s3, $zero
        lw      $ra, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
dir_none:                               # 80029B30: no device of that name: no search
        addu    $v0, $zero, $zero
        lw      $ra, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# 80029B50: the hook, called by the kernel's search as the device's first-file function with
# a0-a2. A first word of 0 at a0 becomes 1; the device's own function is put back and called.
        .org    0x80029B50 - 0x80010000
        addiu   $sp, $sp, -48
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)            # 80029B60
        sw      $s4, 32($sp)
        sw      $s5, 36($sp)
        sw      $ra, 40($sp)
        addu    $s2, $a0, $zero         # 80029B70
        addu    $s4, $a1, $zero
        addu    $s5, $a2, $zero
        lw      $v0, 0($s2)
        nop                             # 80029B80
        bne     $v0, $zero, hook_saved
        addiu   $v0, $zero, 1
        sw      $v0, 0($s2)
hook_saved:                             # 80029B90
        lui     $s0, 0x800D
        lw      $s3, -0x46F0($s0)       # 0x800CB910
        nop
        addiu   $s0, $s0, -0x46E8       # 0x800CB918
        lw      $s1, 0x150($zero)
hook_find:                              # 80029BA4
        table_end
        sltu    $t0, $s1, $v0
        beq     $t0, $zero, hook_call
        nop
        lw      $a0, 0($s1)
        nop
        beq     $a0, $zero, hook_next
        addu    $a1, $s0, $zero
        jal     0x8001C538
        nop
        beq     $v0, $zero, hook_found
        nop
hook_next:
        beq     $zero, $zero, hook_find
        addiu   $s1, $s1, 80
hook_found:
        sw      $s3, 0x34($s1)
hook_call:                              # 80029C10
        lui     $t0, 0x800D
        lw      $t0, -0x46F0($t0)
        nop
        addu    $a0, $s2, $zero
        addu    $a1, $s4, $zero
        jalr    $t0
        addu    $a2, $s5, $zero
        lw      $ra, 40($sp)
        lw      $s5, 36($sp)
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 48
