// Quadrel, the console decoder.
#include <cstdio>

int main() {
  std::fputs("Quadrel: the console decoder is not built yet.\n", stderr);
  return 3;
}
