// Writes the stand-in kernel's jam to the file named by its one argument.
#include <cstdio>
#include <fstream>

#include "standin/kernel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> jam = kernels::standin::kernel_jam();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jam.data()), static_cast<std::streamsize>(jam.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
