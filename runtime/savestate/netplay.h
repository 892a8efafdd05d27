// Netplay front end queries.
#pragma once

// Whether a netplay session is running.
int psx_netplay_active();
