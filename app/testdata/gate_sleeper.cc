// A stand-in for a second running copy of the program in the start-up gate's
// tests. "ignore-term" makes it outlive SIGTERM. Prints "ready" once its
// signal disposition is set.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "ignore-term") == 0) ::signal(SIGTERM, SIG_IGN);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::pause();
}
