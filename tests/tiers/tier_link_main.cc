// Linked with every object of one tier and only the tiers below it: the
// link fails on a call that reaches upward.
int main() { return 0; }
