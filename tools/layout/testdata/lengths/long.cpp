// Four lines: one more than the test allows.
int four() {
    return 4;
}
