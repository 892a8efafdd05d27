# The text output's text for a string address of 0 (0x800167FC-0x8001680B).
        .org    0x67FC
        .globl  null_string_text
null_string_text:                       # 800167FC
        .asciz  "(null)"
