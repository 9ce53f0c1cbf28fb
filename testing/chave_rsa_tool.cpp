// Writes a throw-away 1024-bit signing key (eight hexadecimal lines) for the sample run.
// Real runs use the operator's own ".\rsa_priv.txt".
#include <cstdio>
#include <exception>

#include "testing/chave_rsa.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <key file>\n", argv[0]);
    return 2;
  }
  try {
    testkit::ChaveRsa(1024).Grava(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
