# The fatal register report's texts (ROM 0xBFC09830-0xBFC099E7), printed through the expansion-2
# formatted print. Our own wording; each text lies at the address the report loads.
        .org    0x9830
fatal_text_call:                        # vector, function number, caller
        .asciz  "\nno function: %x %x, called from %x\n"
        .org    0x9860
fatal_text_cop0:                        # EPC, SR, CAUSE, bad virtual address
        .asciz  "epc %x sr %x cause %x badvaddr %x\n"
        .org    0x9894
fatal_text_regs_0:                      # r0 to r3
        .asciz  "zr %x at %x v0 %x v1 %x\n"
        .org    0x98bc
fatal_text_regs_1:                      # r4 to r7
        .asciz  "a0 %x a1 %x a2 %x a3 %x\n"
        .org    0x98e4
fatal_text_regs_2:                      # r8 to r11
        .asciz  "t0 %x t1 %x t2 %x t3 %x\n"
        .org    0x990c
fatal_text_regs_3:                      # r12 to r15
        .asciz  "t4 %x t5 %x t6 %x t7 %x\n"
        .org    0x9934
fatal_text_regs_4:                      # r16 to r19
        .asciz  "s0 %x s1 %x s2 %x s3 %x\n"
        .org    0x995c
fatal_text_regs_5:                      # r20 to r23
        .asciz  "s4 %x s5 %x s6 %x s7 %x\n"
        .org    0x9984
fatal_text_regs_6:                      # r24 to r27
        .asciz  "t8 %x t9 %x k0 %x k1 %x\n"
        .org    0x99ac
fatal_text_regs_7:                      # r28 to r31
        .asciz  "gp %x sp %x fp %x ra %x\n"
        .org    0x99d4
fatal_text_pc:                          # the TCB's EPC and HI words
        .asciz  "pc %x hi %x\n"
