# 0x8002F7C8: the controller start's register word: the interrupt controller; the start
# acknowledges the vertical blank in its status word (+0) and opens its mask (+4) to it.
        .org    0x8002F7C8 - 0x80010000
controller_irq_registers:               # 8002F7C8
        .word   0x1F801070
