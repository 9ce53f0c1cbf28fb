// A library another user could place in an installation under the name of a system library
// that the programs need (libsqlite3.so.0): its constructor leaves a marker in the file named
// by KESTRO_MARCA, so that a test can tell it never ran. Built as a filter of the system's
// library of that name, so that a program that did load it would still run to its end.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void Marca() {
  const char* marca = getenv("KESTRO_MARCA");
  if (marca == nullptr) return;
  const int fd = open(marca, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  static const char kTexto[] = "loaded\n";
  (void)!write(fd, kTexto, sizeof kTexto - 1);
  close(fd);
}
