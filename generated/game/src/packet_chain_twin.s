# The second copies of the packet-chain routines (0x80014638-0x800147B3): the code of
# packet_chain.s 0x644 higher. The check's failures leave it for the print at 0x800147A0, which
# runs on into 0x800147B4, and for 0x800147B4 itself (the print in front of the strip builder).
        .org    0x4638
        chain_compact func_80014638, func_80014698
        chain_check func_80014720, func_800147A0, func_800147B4
        .globl  func_800147A0
func_800147A0:
        lui     $a0, 0x800A
        addiu   $a0, $a0, 0x54B0        # 800A54B0
        jal     0x80017398
        nop
        nop                             # 800147B0: then 0x800147B4
