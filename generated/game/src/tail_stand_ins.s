# Stand-ins for two routines of the text's tail that the start-up calls, until their area is
# written: the allocator's set-up 0x800381B8 returns at once, and main 0x800386F8 ends the run,
# as a program does that jumps to address 0.
        .org    0x281B8

allocator_setup:                        # 800381B8
        jr      $ra
        nop

        .org    0x286F8
main_stand_in:                          # 800386F8
        jr      $zero
        nop
