# Ways into the BIOS kernel for generated/guest/kernel_road.c beside kernel_calls.S.

	.set noreorder
	.set noat
	.text

# u32 ksyscall(u32 code, u32 a1): SYSCALL with the code in a0; v0 as the thread resumes.
	.globl ksyscall
	.ent ksyscall
ksyscall:
	syscall
	jr	$ra
	nop
	.end ksyscall

# The same for the codes the execution core completes itself (3): the host test raises the
# system-call exception at this SYSCALL when the routine is called.
	.globl ksyscall_raised
	.ent ksyscall_raised
ksyscall_raised:
	syscall
	jr	$ra
	nop
	.end ksyscall_raised

# u32 read_gp(void)
	.globl read_gp
	.ent read_gp
read_gp:
	jr	$ra
	move	$v0, $gp
	.end read_gp

# void set_sr(u32)
	.globl set_sr
	.ent set_sr
set_sr:
	mtc0	$a0, $12
	jr	$ra
	nop
	.end set_sr
