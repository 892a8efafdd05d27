// Written by a tool; do not edit.
int a = 1;
int b = 2;
int c = 3;
int d = 4;
