// hold_lock FILE START LENGTH: holds the write lock on [START, START +
// LENGTH) of FILE the way a node of the BBS holds it, until its standard
// input ends. It says "held" on standard output once the lock is taken, so
// that a test knows when to start the run that must wait. Built for every
// platform through the program's own call table, so that a Windows build
// under Wine can hold a lock that a Linux run must respect, and the other
// way round.
//
// Exit codes: 0 the lock was held and let go; 1 wrong arguments; 2 the file
// did not open; 3 the lock was refused.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/dos.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: hold_lock FILE START LENGTH\n");
    return 1;
  }
  const std::string path = argv[1];
  const int64_t start = std::strtoll(argv[2], nullptr, 10);
  const int64_t length = std::strtoll(argv[3], nullptr, 10);
  dos::Handle h = dos::kNoHandle;
  if (int e = dos::Open(path, dos::Access::kReadWrite, &h); e != 0) {
    std::fprintf(stderr, "hold_lock: %s did not open (DOS error %d)\n", path.c_str(), e);
    return 2;
  }
  if (int e = dos::LockRange(h, dos::LockMode::kLock, start, length); e != 0) {
    std::fprintf(stderr, "hold_lock: the lock on %s was refused (DOS error %d)\n", path.c_str(),
                 e);
    dos::Close(h);
    return 3;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  dos::LockRange(h, dos::LockMode::kUnlock, start, length);
  dos::Close(h);
  return 0;
}
