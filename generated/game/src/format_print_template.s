# 0x8002F7E8-0x8002F7F3: the formatted print's conversion template, copied at every '%': no
# flags, width 0, precision 0 (counted only with a '.').
        .org    0x1F7E8
print_template:                         # 8002F7E8
        .word   0                       # flags
        .word   0                       # width
        .word   0                       # precision
