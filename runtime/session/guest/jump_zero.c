/* A boot executable whose main jumps to address 0: the run ends there as a game's end does. */
int main(void) {
    void (*volatile end)(void) = 0;
    end();
    return 0;
}
