// Three lines: as many as the test allows.
#pragma once
int four();
