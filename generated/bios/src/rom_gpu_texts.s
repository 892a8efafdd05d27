# The GPU routines' texts (ROM 0xBFC097B4-0xBFC0980F): the timeout report's format with its
# message and GPUSTAT, the three timeout messages, and the linked-list DMA's progress lines.
        .org    0x97b4
rom_gpu_timeout_text:
        .asciz  "GPU timeout %s %08x\n"
        .org    0x97cc
        .asciz  "upload"
        .org    0x97d4
        .asciz  "block ready"
        .org    0x97e4
        .asciz  "DMA idle"
        .org    0x97f4
        .asciz  "list %08x\n"
        .org    0x9800
        .asciz  "go %x\n"
        .org    0x9808
        .asciz  "sent\n"
