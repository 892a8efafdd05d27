# 0x8001E2E8-0x8001E983: the executable's own interrupt service. The record 0x8002F850 (0x1068
# bytes: started and in-dispatch flags, 11 callbacks, enabled mask, the mask and DMA control a
# stop saves, the register context handed to the kernel, the dispatcher's private stack) and the
# table whose address the word 0x800308D8 holds; the registers through the words 0x800308DC
# (status), 0x800308E0 (mask) and 0x800308E4 (DMA control). The kernel resumes the saved context
# at 0x8001E49C on each interrupt, and the dispatcher leaves through B 0x17.

# A wrapper per table slot: open a frame, call the slot with the caller's a0-a3, return its v0.
        .macro  table_call slot
        lui     $v0, 0x8003
        lw      $v0, 0x08D8($v0)
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lw      $v0, \slot($v0)
        nop
        jalr    $v0
        nop
        lw      $ra, 16($sp)
        addiu   $sp, $sp, 24
        jr      $ra
        nop
        .endm

        .org    0xE2E8
start_service:                          # 8001E2E8: slot +0x0C
        table_call 0x0C
set_interrupt_callback:                 # 8001E318: slot +0x08
        table_call 0x08
set_dma_callback:                       # 8001E348: slot +0x04
        table_call 0x04
set_vsync_callback_4:                   # 8001E378: slot +0x14 with (4, a0)
        lui     $v0, 0x8003
        lw      $v0, 0x08D8($v0)
        or      $a1, $a0, $zero
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lw      $v0, 0x14($v0)
        addiu   $a0, $zero, 4
        jalr    $v0
        nop
        lw      $ra, 16($sp)            # 8001E39C
        addiu   $sp, $sp, 24
        jr      $ra
        nop
set_vsync_callback:                     # 8001E3AC: slot +0x14
        table_call 0x14
stop_service:                           # 8001E3DC: slot +0x10
        table_call 0x10

in_dispatch:                            # 8001E40C
        lui     $v0, 0x8003
        lhu     $v0, -0x07AE($v0)       # 0x8002F852
        jr      $ra
        nop

swap_interrupt_mask:                    # 8001E41C: v0 = old mask, a0's low half the new one
        lui     $v1, 0x8003
        lw      $v1, 0x08E0($v1)
        nop
        lhu     $v0, 0($v1)
        jr      $ra
        sh      $a0, 0($v1)

# 8001E434: start. Masks and acknowledges every interrupt, clears the record, saves a context
# whose return point 0x8001E49C the kernel later resumes on each interrupt. s0 = 0x80030000.
service_start:                          # 8001E434
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $v0, 0x8003
        lhu     $v0, -0x07B0($v0)       # started
        nop
        nop
        bne     $v0, $zero, service_exit
        or      $v0, $zero, $zero
service_start_stopped:                  # 8001E458
        lui     $s0, 0x8003
        lw      $t0, 0x08E0($s0)        # mask
        lw      $t1, 0x08DC($s0)        # status
        lw      $t2, 0x08E4($s0)        # DMA control
        sh      $zero, 0($t0)
        lhu     $v0, 0($t0)
        nop
        sh      $v0, 0($t1)             # acknowledge what reads back as 0
        lui     $v1, 0x3333
        ori     $v1, $v1, 0x3333
        sw      $v1, 0($t2)
        lui     $a0, 0x8003
        addiu   $a0, $a0, -0x07B0       # the record
        jal     clear_words
        addiu   $a1, $zero, 0x41A
service_start_save:                     # 8001E494
        jal     0x80027DFC              # context save: returns 0 at 0x8001E49C
        addiu   $a0, $s0, -0x0778       # 0x8002F888

# 8001E49C: v0 = 0 on the save's return, not 0 when the kernel resumes the context.
service_resumed:                        # 8001E49C
        beq     $v0, $zero, service_register
        nop
service_dispatch:                       # 8001E4A4
        jal     dispatch
        nop
service_register:                       # 8001E4AC
        lui     $v0, 0x8003
        ori     $v0, $v0, 0x0868        # the private stack's top
        sw      $v0, -0x0774($s0)       # the context's sp, 0x8002F88C
        addiu   $a0, $s0, -0x0778
        jal     0x80027E38              # B 0x19: the kernel resumes this context
        nop
service_started:                        # 8001E4C4
        addiu   $v0, $zero, 1
        jal     0x800239C0              # the vertical-blank layer
        sh      $v0, -0x07B0($s0)
service_vsync_slot:                     # 8001E4D0
        lw      $v1, 0x08D8($s0)
        nop
        jal     0x80027E48              # the DMA layer
        sw      $v0, 0x14($v1)
service_dma_slot:                       # 8001E4E0
        lw      $a0, 0x08D8($s0)
        nop
        jal     0x8001EA48              # A 0x72 with the table
        sw      $v0, 0x04($a0)
service_on:                             # 8001E4F0
        jal     interrupts_on
        nop
service_result:                         # 8001E4F8
        addiu   $v0, $s0, -0x07B0
service_exit:                           # 8001E4FC
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# 8001E50C: the dispatcher. s0 = 0x80030000, s1 = the record, s2 = pending, s3 = the interrupt,
# s4 = its callback word.
dispatch:                               # 8001E50C
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)
        sw      $s4, 32($sp)
        sw      $ra, 36($sp)
        lui     $s0, 0x8003
        addiu   $s1, $s0, -0x07B0
        lhu     $v0, 0($s1)
        nop
        bne     $v0, $zero, dispatch_started
        nop
dispatch_not_started:                   # 8001E540
        lw      $v0, 0x08DC($s0)
        lui     $a0, 0x8001
        lhu     $a1, 0($v0)
        addiu   $a0, $a0, 0x6390
        nop
        jal     0x80017398
        nop
dispatch_not_started_exit:              # 8001E55C
        jal     0x800280E8              # B 0x17
        nop
dispatch_started:                       # 8001E564
        addiu   $v0, $zero, 1
        sh      $v0, 2($s1)             # in dispatch
        lw      $v1, 0x08DC($s0)
        lw      $a0, 0x08E0($s0)
        lhu     $v0, 0x30($s1)          # enabled
        lhu     $v1, 0($v1)             # status
        lhu     $a0, 0($a0)             # mask
        and     $v0, $v0, $v1
        and     $s2, $v0, $a0           # pending
        or      $s3, $zero, $zero
        slti    $v0, $s3, 11
        beq     $s2, $zero, dispatch_left
        addiu   $s4, $s1, 4
dispatch_pass:                          # 8001E598
        beq     $v0, $zero, dispatch_again
        srlv    $v1, $s2, $s3
dispatch_pass_any:                      # 8001E5A0
        beq     $v1, $zero, dispatch_again
        nop
dispatch_pass_first:                    # 8001E5A8
        nop
dispatch_bit:                           # 8001E5AC
        nop
        beq     $v1, $zero, dispatch_again
        andi    $v1, $v1, 1
dispatch_bit_test:                      # 8001E5B8
        beq     $v1, $zero, dispatch_next
        nop
dispatch_acknowledge:                   # 8001E5C0
        lw      $v0, 0($s4)             # callback
        lw      $v1, 0x08DC($s0)
        addiu   $a0, $zero, 1
        sllv    $a0, $a0, $s3
        nor     $a0, $a0, $zero
        sh      $a0, 0($v1)             # acknowledges this interrupt alone
        beq     $v0, $zero, dispatch_next
        nop
dispatch_call:                          # 8001E5E0
        jalr    $v0
        nop
dispatch_next:                          # 8001E5E8
        addiu   $s3, $s3, 1
        addiu   $s4, $s4, 4
        slti    $v0, $s3, 11
        bne     $v0, $zero, dispatch_bit
        srlv    $v1, $s2, $s3
dispatch_again:                         # 8001E5FC
        lw      $v1, 0x08DC($s0)
        lw      $a0, 0x08E0($s0)
        lhu     $v0, 0x30($s1)
        lhu     $v1, 0($v1)
        lhu     $a0, 0($a0)
        and     $v0, $v0, $v1
        and     $s2, $v0, $a0
        or      $s3, $zero, $zero
        slti    $v0, $s3, 11
        nop
        bne     $s2, $zero, dispatch_pass
        addiu   $s4, $s1, 4
dispatch_left:                          # 8001E62C: an unmasked interrupt still pending?
        lw      $v1, 0x08DC($s0)
        lw      $a0, 0x08E0($s0)
        nop
        lhu     $v1, 0($v1)
        lhu     $a0, 0($a0)
        nop
        and     $v0, $v1, $a0
        nop
        beq     $v0, $zero, dispatch_clear_count
        nop
dispatch_count:                         # 8001E654
        lw      $v1, 0x08E8($s0)
        lw      $a1, 0x08DC($s0)
        addiu   $v0, $v1, 1
        sw      $v0, 0x08E8($s0)
        slti    $v0, $v1, 0x801
        lw      $a2, 0x08E0($s0)
        nop
        bne     $v0, $zero, dispatch_exit
        nop
dispatch_stuck:                         # 8001E678
        lhu     $a1, 0($a1)
        lhu     $a2, 0($a2)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x63AC
        jal     0x80017398
        nop
dispatch_stuck_reset:                   # 8001E690
        sw      $zero, 0x08E8($s0)
        lw      $v0, 0x08DC($s0)
        nop
        sh      $zero, 0($v0)           # acknowledges everything
        beq     $zero, $zero, dispatch_exit
        nop
dispatch_clear_count:                   # 8001E6A8
        sw      $zero, 0x08E8($s0)
        nop
dispatch_exit:                          # 8001E6B0
        nop
        jal     0x800280E8              # B 0x17
        sh      $zero, 2($s1)
dispatch_return:                        # 8001E6BC
        lw      $ra, 36($sp)
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# 8001E6DC: set the callback of interrupt a0 to a1 (0 removes), v0 = the previous one. s0 = n,
# s1 = the removal flag, s2 = the record, s3 = old, s4 = the mask register's value.
set_callback:                           # 8001E6DC
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)
        sw      $s4, 32($sp)
        sw      $ra, 36($sp)
        or      $s0, $a0, $zero
        sltiu   $s1, $a1, 1
        sll     $v0, $s0, 2             # no bound on n
        lui     $s2, 0x8003
        addiu   $s2, $s2, -0x07B0
        addu    $v0, $v0, $s2
        lw      $s3, 4($v0)
        nop
        beq     $a1, $s3, set_callback_old
        nop
set_callback_changed:                   # 8001E720
        lhu     $v0, 0($s2)
        nop
        beq     $v0, $zero, set_callback_return
        or      $v0, $s3, $zero
set_callback_mask:                      # 8001E730
        lui     $v0, 0x8003
        lw      $v0, 0x08E0($v0)
        addiu   $v1, $zero, 1
        lhu     $s4, 0($v0)
        sh      $zero, 0($v0)           # everything masked during the update
        bne     $s1, $zero, set_callback_remove
        sllv    $v1, $v1, $s0
set_callback_add:                       # 8001E74C
        sll     $v0, $s0, 2
        addu    $v0, $v0, $s2
        sw      $a1, 4($v0)
        lhu     $v0, 0x30($s2)
        or      $s4, $s4, $v1
        or      $v0, $v0, $v1
        beq     $zero, $zero, set_callback_kernel
        sh      $v0, 0x30($s2)
set_callback_remove:                    # 8001E76C
        sll     $v0, $s0, 2
        addu    $v0, $v0, $s2
        sw      $zero, 4($v0)
        lhu     $v0, 0x30($s2)
        nor     $v1, $v1, $zero
        and     $s4, $s4, $v1
        and     $v0, $v0, $v1
        sh      $v0, 0x30($s2)
set_callback_kernel:                    # 8001E78C: interrupts 0, 4, 5 and 6 tell the kernel
        bne     $s0, $zero, set_callback_4
        addiu   $v0, $zero, 4
set_callback_0:                         # 8001E794
        or      $a0, $s1, $zero
        jal     0x80023B40              # B 0x5B
        nop
set_callback_0_c:                       # 8001E7A0
        addiu   $a0, $zero, 3
        jal     0x80023B50              # C 0x0A
        or      $a1, $s1, $zero
set_callback_0_done:                    # 8001E7AC
        addiu   $v0, $zero, 4
set_callback_4:                         # 8001E7B0
        bne     $s0, $v0, set_callback_5
        addiu   $v0, $zero, 5
set_callback_4_c:                       # 8001E7B8
        or      $a0, $zero, $zero
        jal     0x80023B50
        or      $a1, $s1, $zero
set_callback_4_done:                    # 8001E7C4
        addiu   $v0, $zero, 5
set_callback_5:                         # 8001E7C8
        bne     $s0, $v0, set_callback_6
        addiu   $v0, $zero, 6
set_callback_5_c:                       # 8001E7D0
        addiu   $a0, $zero, 1
        jal     0x80023B50
        or      $a1, $s1, $zero
set_callback_5_done:                    # 8001E7DC
        addiu   $v0, $zero, 6
set_callback_6:                         # 8001E7E0
        bne     $s0, $v0, set_callback_write
        or      $a1, $s1, $zero
set_callback_6_c:                       # 8001E7E8
        jal     0x80023B50
        addiu   $a0, $zero, 2
set_callback_write:                     # 8001E7F0
        lui     $v0, 0x8003
        lw      $v0, 0x08E0($v0)
        nop
        sh      $s4, 0($v0)
set_callback_old:                       # 8001E800
        or      $v0, $s3, $zero
set_callback_return:                    # 8001E804
        lw      $ra, 36($sp)
        lw      $s4, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# 8001E824: stop. Interrupts off, mask and DMA control saved in the record, every interrupt
# masked and acknowledged, every DMA channel's enable bit cleared, the kernel's default exit.
service_stop:                           # 8001E824
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        sw      $ra, 20($sp)
        lhu     $v0, -0x07B0($s0)
        nop
        nop
        beq     $v0, $zero, service_stop_exit
        or      $v0, $zero, $zero
service_stop_off:                       # 8001E848
        jal     interrupts_off
        nop
service_stop_save:                      # 8001E850
        lw      $t0, 0x08E0($s0)        # mask
        lw      $t1, 0x08E4($s0)        # DMA control
        lw      $t2, 0x08DC($s0)        # status
        lhu     $v0, 0($t0)
        nop
        sh      $v0, -0x077E($s0)       # 0x8002F882
        lw      $v0, 0($t1)
        nop
        sw      $v0, -0x077C($s0)       # 0x8002F884
        sh      $zero, 0($t0)
        lhu     $v0, 0($t0)
        nop
        sh      $v0, 0($t2)
        lw      $v0, 0($t1)
        lui     $v1, 0x7777
        ori     $v1, $v1, 0x7777
        and     $v0, $v0, $v1
        sw      $v0, 0($t1)
        nop
        nop
        nop
        jal     0x800280F8              # B 0x18: the kernel's default exception exit
        nop
service_stop_done:                      # 8001E8AC
        sh      $zero, -0x07B0($s0)
        addiu   $v0, $s0, -0x07B0
service_stop_exit:                      # 8001E8B4
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# 8001E8C4: restart with the context the last start saved.
service_restart:                        # 8001E8C4
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        lui     $s0, 0x8003
        sw      $ra, 20($sp)
        lhu     $v0, -0x07B0($s0)
        nop
        nop
        bne     $v0, $zero, service_restart_started
        nop
service_restart_register:               # 8001E8E8
        jal     0x80027E38              # B 0x19
        addiu   $a0, $s0, -0x0778
service_restart_restore:                # 8001E8F0
        addiu   $v0, $zero, 1
        sh      $v0, -0x07B0($s0)
        lw      $v1, 0x08E0($s0)
        lhu     $v0, -0x077E($s0)
        nop
        sh      $v0, 0($v1)
        lw      $v1, 0x08E4($s0)
        lw      $v0, -0x077C($s0)
        nop
        sw      $v0, 0($v1)
        jal     interrupts_on
        nop
service_restart_result:                 # 8001E920
        beq     $zero, $zero, service_restart_exit
        addiu   $v0, $s0, -0x07B0
service_restart_started:                # 8001E928
        or      $v0, $zero, $zero
service_restart_exit:                   # 8001E92C
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# 8001E93C: clears a1 words from a0 up (a1 unsigned; 0 clears none); v0 = -1.
clear_words:                            # 8001E93C
        beq     $a1, $zero, clear_words_exit
        addiu   $v0, $zero, -1
clear_words_some:                       # 8001E944
        addiu   $v1, $zero, -1
clear_words_loop:                       # 8001E948
        sw      $zero, 0($a0)
        addiu   $a1, $a1, -1
        bne     $a1, $zero, clear_words_loop
        addiu   $a0, $a0, 4
clear_words_exit:                       # 8001E958
        jr      $ra
        nop

set_dma3_callback:                      # 8001E960: the DMA-channel setter for channel 3
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        or      $a1, $a0, $zero
        jal     set_dma_callback
        addiu   $a0, $zero, 3
        lw      $ra, 16($sp)            # 8001E974
        addiu   $sp, $sp, 24
        jr      $ra
        nop
