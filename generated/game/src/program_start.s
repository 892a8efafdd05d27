# The program start 0x8001F844-0x8001F84B, the executable's entry: a stand-in that ends the run
# at once, as a program does that jumps to address 0, until the start-up routine is written here.
        .org    0xF844
        .globl  program_start
program_start:                          # 8001F844
        jr      $zero
        nop
