// Whether what pdehost wrote reached its standard output: a full disk or a
// device that refuses the bytes fails the run instead of passing for done.
#ifndef PDEHOST_STANDARD_OUTPUT_H
#define PDEHOST_STANDARD_OUTPUT_H

#include <streambuf>
#include <string>

namespace pane_harness::pdehost {

// std::cout, while one of these lives, writes through it to the C library's
// standard output (so buffering stays as the C library sets it) and the
// reason of the first write that failed is kept: by the time the failure
// is looked at, the system's error number has long been overwritten.
class StandardOutput : private std::streambuf {
  public:
    StandardOutput();
    // Flushes, and gives std::cout its own buffer back.
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Flushes; false, with the reason in words, when that or any write
    // before it failed.
    bool written(std::string& reason);

  private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;
    bool put(const char* text, size_t count);
    void remember(int error);

    std::streambuf* previous_;
    int error_ = 0; // of the first write that failed
};

} // namespace pane_harness::pdehost

#endif
