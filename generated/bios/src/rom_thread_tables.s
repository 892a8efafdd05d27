# The process and thread tables (ROM 0xBFC06728-0xBFC0694F): set-up of both tables, the first
# free TCB, open, close and change to a thread. Tables of tables: 0x108 process table, 0x10C its
# size, 0x110 TCB table, 0x114 its size; a TCB is 192 bytes, status 0x1000 free, 0x4000 in use;
# a thread handle is 0xFF000000 OR the TCB index.

# ---- 0xBFC06728: a0 = processes, a1 = threads; allocates and fills both tables; the first TCB
# runs; returns the bytes of both tables, or 0 when an allocation failed ----
        .org    0x6728
rom_thread_tables:
        addiu   $sp, $sp, -56
        sw      $s3, 40($sp)
        sw      $s1, 32($sp)
        or      $s3, $a0, $zero         # processes
        lui     $s1, 0x0000
        addiu   $s1, $s1, 0x100         # the table of tables
        sw      $s0, 28($sp)
        sll     $s0, $a0, 2             # process table bytes
        sw      $s2, 36($sp)
        sw      $ra, 52($sp)
        sw      $s5, 48($sp)
        sw      $s4, 44($sp)
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x6588       # 0xBFC09A78, with a1 = the threads
        jal     0xBFC04F64
        or      $s2, $a1, $zero         # threads
        sw      $s0, 0xc($s1)           # 0xBFC06768: 0x10C
        or      $t1, $zero, $zero
        addiu   $s5, $zero, 0xb0
        jalr    $s5                     # B 0x00: the process table
        or      $a0, $s0, $zero
        bne     $v0, $zero, rom_thread_tables_tcbs      # 0xBFC0677C
        sll     $v1, $s2, 1
rom_thread_tables_fail:                 # 0xBFC06784
        or      $v0, $zero, $zero
rom_thread_tables_end:                  # 0xBFC06788
        lw      $ra, 52($sp)
        lw      $s5, 48($sp)
        lw      $s4, 44($sp)
        lw      $s3, 40($sp)
        lw      $s2, 36($sp)
        lw      $s1, 32($sp)
        lw      $s0, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 56
rom_thread_tables_tcbs:                 # 0xBFC067AC
        addu    $v1, $v1, $s2
        sll     $a0, $v1, 6             # threads x 192
        or      $s4, $v0, $zero         # the process table
        sw      $a0, 0x14($s1)          # 0x114
        or      $t1, $zero, $zero
        jalr    $s5                     # B 0x00: the TCB table
        sw      $a0, 16($sp)
        beq     $v0, $zero, rom_thread_tables_fail      # 0xBFC067C8
        or      $v1, $zero, $zero
        lw      $a0, 16($sp)            # 0xBFC067D0
rom_thread_tables_procs:                # 0xBFC067D4
        slt     $a1, $v1, $s3
        bne     $a1, $zero, rom_thread_tables_proc
        or      $a1, $v0, $zero
        or      $v1, $zero, $zero       # 0xBFC067E0
        addiu   $a3, $zero, 0x1000
rom_thread_tables_free:                 # 0xBFC067E8
        slt     $a2, $v1, $s2
        bne     $a2, $zero, rom_thread_tables_tcb
        nop
        addiu   $a2, $zero, 0x4000      # 0xBFC067F4: TCB 0 runs
        sw      $a2, 0($v0)
        sw      $v0, 0($s4)             # process 0's current thread
        sw      $v0, 0x10($s1)          # 0x110
        sw      $s4, 0x8($s1)           # 0x108
        j       rom_thread_tables_end
        addu    $v0, $s0, $a0
rom_thread_tables_proc:                 # 0xBFC06810
        sll     $a2, $v1, 2
        addu    $a2, $s4, $a2
        sw      $zero, 0($a2)
        j       rom_thread_tables_procs
        addiu   $v1, $v1, 1
rom_thread_tables_tcb:                  # 0xBFC06824
        sw      $a3, 0($a1)             # free
        addiu   $v1, $v1, 1
        j       rom_thread_tables_free
        addiu   $a1, $a1, 192

# ---- 0xBFC06834: the index of the first free TCB, or -1 ----
        .org    0x6834
rom_thread_find_free:
        lui     $v0, 0x0000
        addiu   $v0, $v0, 0x100
        lw      $v1, 0x14($v0)          # 0x114
        addiu   $a0, $zero, 192
        bne     $a0, $zero, rom_thread_find_free_count
        divu    $zero, $v1, $a0
        break   7                       # 0xBFC0684C
rom_thread_find_free_count:             # 0xBFC06850
        lw      $v1, 0x10($v0)          # 0x110
        addiu   $a0, $zero, 0x1000
        or      $v0, $zero, $zero
rom_thread_find_free_next:              # 0xBFC0685C
        mflo    $a1                     # the TCB count
        bne     $v0, $a1, rom_thread_find_free_test
        nop
        addiu   $v0, $zero, -1          # 0xBFC06868
rom_thread_find_free_end:               # 0xBFC0686C
        jr      $ra
        nop
rom_thread_find_free_test:              # 0xBFC06874
        lw      $a1, 0($v1)
        nop
        beq     $a1, $a0, rom_thread_find_free_end
        addiu   $v1, $v1, 192
        j       rom_thread_find_free_next       # 0xBFC06884
        addiu   $v0, $v0, 1

# ---- 0xBFC0688C: a0 = start PC, a1 = stack (and frame) pointer, a2 = gp; opens a thread in the
# first free TCB; its handle, or -1 ----
        .org    0x688c
rom_thread_open:
        addiu   $sp, $sp, -24
        or      $t1, $a0, $zero
        sw      $ra, 20($sp)
        jal     0xBFC06834
        or      $t0, $a1, $zero
        addiu   $v1, $zero, -1          # 0xBFC068A0
        beq     $v0, $v1, rom_thread_open_end
        sll     $a3, $v0, 1
        lui     $v1, 0x0000             # 0xBFC068AC
        lw      $v1, 0x110($v1)
        addu    $a3, $a3, $v0
        sll     $a3, $a3, 6             # index x 192
        addu    $v1, $v1, $a3           # the TCB
        addiu   $t2, $zero, 0x4000
        sw      $t2, 0($v1)
        addiu   $t3, $zero, 0x1000
        sw      $t3, 4($v1)
        sw      $t0, 124($v1)           # sp
        sw      $t0, 128($v1)           # fp
        sw      $t1, 136($v1)           # EPC
        sw      $a2, 120($v1)           # gp
        lui     $t2, 0xff00
        or      $v0, $v0, $t2
rom_thread_open_end:                    # 0xBFC068E8
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC068F8: a0 = thread handle; frees its TCB; returns 1 ----
        .org    0x68f8
rom_thread_close:
        andi    $a0, $a0, 0xffff
        lui     $v1, 0x0000
        lw      $v1, 0x110($v1)
        sll     $v0, $a0, 1
        addu    $v0, $v0, $a0
        sll     $v0, $v0, 6
        addu    $v0, $v1, $v0
        addiu   $v1, $zero, 0x1000
        sw      $v1, 0($v0)
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC06924: a0 = thread handle; system call 3 with a1 = its TCB ----
        .org    0x6924
rom_thread_change:
        andi    $a0, $a0, 0xffff
        lui     $a1, 0x0000
        lw      $a1, 0x110($a1)
        sll     $v0, $a0, 1
        addu    $v0, $v0, $a0
        sll     $v0, $v0, 6
        addu    $a1, $a1, $v0
        addiu   $a0, $zero, 3
        syscall                         # 0xBFC06944
        jr      $ra
        nop
