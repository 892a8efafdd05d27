# The BIOS's formatted console output, A table function 0x3F.
	.set noreorder
	.text
	.globl bios_printf
bios_printf:
	li $t1, 0x3f
	j 0xa0
	nop
