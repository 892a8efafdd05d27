/* What the boot would have made for a guest program that runs the ROM's CD and file routines on
   their own: the handler list table at word 0x100, the current-TCB pointer at word 0x108 and a
   TCB, an empty notification table at words 0x120/0x124, the program's own notification open,
   test and enable in call table B (0x08, 0x0B, 0x0C) and an error report that logs into RESULTS
   in call table A (0xA1). The including program defines RESULTS' index R_REPORT (a0, a1 of each
   report) before it includes this file. */
#ifndef KERNEL_STANDINS_H
#define KERNEL_STANDINS_H

#include "../../runtime/devices/guest/psx_hw.h"

#define KERNEL_WORD(a) (*(volatile hw_u32*)(0x80000000u | (a)))

#define EVENT_MAX 8
#define REPORT_MAX 8
#define EVENT_HANDLE 0xF1000000u
#define ENABLED 0x2000u
#define SIGNALLED 0x4000u
#define DISABLED 0x1000u

static hw_u32 s_tcb[48];
static hw_u32 s_pcb[1];
static hw_u32 s_lists[8];
static hw_u32 s_events[7 * EVENT_MAX]; /* class, status, spec, mode, routine, two spare words */
static hw_u32 s_opened, s_reports;

/* B(0x08): a0 class, a1 spec, a2 mode, a3 routine; the record disabled until enabled. */
static hw_u32 event_open(hw_u32 cls, hw_u32 spec, hw_u32 mode, hw_u32 routine) {
  if (s_opened == EVENT_MAX) return 0xFFFFFFFFu;
  hw_u32* e = &s_events[7 * s_opened];
  e[0] = cls;
  e[1] = DISABLED;
  e[2] = spec;
  e[3] = mode;
  e[4] = routine;
  return EVENT_HANDLE | s_opened++;
}

static hw_u32* event_of(hw_u32 handle) {
  const hw_u32 i = handle & 0xFFFFu;
  return (handle & 0xFFFF0000u) == EVENT_HANDLE && i < s_opened ? &s_events[7 * i] : 0;
}

/* B(0x0C) */
static hw_u32 event_enable(hw_u32 handle) {
  hw_u32* e = event_of(handle);
  if (!e) return 0;
  e[1] = ENABLED;
  return 1;
}

/* B(0x0B): 1 once for every delivery, which re-arms the record. */
static hw_u32 event_test(hw_u32 handle) {
  hw_u32* e = event_of(handle);
  if (!e || e[1] != SIGNALLED) return 0;
  e[1] = ENABLED;
  return 1;
}

/* A(0xA1) */
static void error_report(hw_u32 kind, hw_u32 code) {
  if (s_reports < REPORT_MAX) {
    RESULTS[R_REPORT + 2 * s_reports] = kind;
    RESULTS[R_REPORT + 2 * s_reports + 1] = code;
  }
  ++s_reports;
}

static void set_up_kernel_standins(void) {
  s_pcb[0] = (hw_u32)s_tcb;
  s_tcb[0] = 0x4000; /* in use */
  KERNEL_WORD(0x108) = (hw_u32)s_pcb;
  KERNEL_WORD(0x100) = (hw_u32)s_lists;
  KERNEL_WORD(0x120) = (hw_u32)s_events;
  KERNEL_WORD(0x124) = sizeof s_events;
  KERNEL_WORD(0x49CC + 4 * 0x08) = (hw_u32)event_open;
  KERNEL_WORD(0x49CC + 4 * 0x0B) = (hw_u32)event_test;
  KERNEL_WORD(0x49CC + 4 * 0x0C) = (hw_u32)event_enable;
  KERNEL_WORD(0x200 + 4 * 0xA1) = (hw_u32)error_report;
}

#endif
