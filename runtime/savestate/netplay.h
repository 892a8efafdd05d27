// Netplay queries; no netplay session runs in this edition.
#pragma once

#include "psx_types.h"

int psx_netplay_active();
u32 psx_netplay_rb_sticky_bb_pc();
