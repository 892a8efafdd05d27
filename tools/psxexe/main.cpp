// halcyne-psxexe <in.elf> <out.exe>: wraps a linked guest program into a PS-X EXE.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/psxexe/psx_exe_writer.h"

namespace {

// The shift gives 67,108,864 bytes. read_file tests the size against this before it allocates its
// buffer.
constexpr std::uintmax_t k_max_elf_bytes = 64u << 20;

std::vector<u8> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  // The stream was opened at its end, so the position is the file size. A failed tellg gives -1,
  // which must be caught before the unsigned cast turns it into a huge number.
  const std::streamoff size = in.tellg();
  if (size < 0 || std::uintmax_t(size) > k_max_elf_bytes)
    throw std::runtime_error(path + " is not a readable file of at most 64 MiB");
  std::vector<u8> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// Readers never see a half-written EXE: write a temporary file beside it, flush, rename.
void write_file_atomic(const std::string& path, const std::vector<u8>& bytes) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + tmp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so each round resumes at done. A result of 0 or below
    // ends the loop with done short, which ok then reports as failure.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  // Flushing comes before the rename, so the final name is not given to data that has yet to reach
  // the disk.
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "halcyne: usage: halcyne-psxexe <in.elf> <out.exe>\n");
    return 2;
  }
  try {
    // The conversion finishes before write_file_atomic creates anything, so a rejected ELF leaves
    // an existing output file untouched.
    write_file_atomic(argv[2], HalcyneV4::psxexe_from_elf(read_file(argv[1])));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halcyne: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
