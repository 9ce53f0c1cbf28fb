// Ordalix, the window program.
#include <cstdio>

int main() {
  std::fputs("Ordalix: the window program is not built yet.\n", stderr);
  return 1;
}
