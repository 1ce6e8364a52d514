// Stand-in for the beep tool until it is built: it does nothing and succeeds.
int main() { return 0; }
