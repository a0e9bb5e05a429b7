// gtv: the sysop's password bank manager.
int main() { return 0; }
