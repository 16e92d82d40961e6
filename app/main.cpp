// PLACEHOLDER until the evaluation lands.
int main() { return 0; }
