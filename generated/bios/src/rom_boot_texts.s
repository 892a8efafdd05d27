# The boot sequence's data before the pad driver's message (0xBFC09A90-0xBFC09B7F): the digits
# of the build record, the messages, and the configuration file's keys.
        .org    0x9a90
        .ascii  "0123456789ABCDEF"
        .org    0x9aa4
        .asciz  "\n%s BIOS boot\n"        # a1: the banner text
        .org    0x9ac0
        .asciz  "system error %c, code %x\n"   # kernel call A 0xA1: the kind as a letter, the code
        .org    0x9b00
        .asciz  "kernel set-up\n"
        .org    0x9b10
        .asciz  "devices ready\n"
        .org    0x9b24
        .asciz  "config: %s\n"            # a1: the configuration file path
        .org    0x9b38
        .asciz  "TCB"
        .org    0x9b3c
        .asciz  "EVENT"
        .org    0x9b44
        .asciz  "STACK"
        .org    0x9b4c
        .asciz  "BOOT"
        .org    0x9b54
        .asciz  "BOOT = %s\n"             # a1: the executable path
        .org    0x9b60
        .asciz  "argument %s\n"           # a1: the argument text
        .org    0x9b70
        .asciz  "loading %s\n"            # a1: the executable path
