// libFuzzer target: the check that a file still holds the bytes an image
// was built from. The input is a file, how it is changed and what it
// becomes: byte 0 picks the change (bit 0: the new bytes are renamed into
// place rather than written over the old; bit 1: the old modification time
// is put back, as `cp -p`, `rsync -a` and `tar x` do; bit 2: only the time
// moves, the bytes stay), byte 1 (times 256, plus byte 2) where the rest
// splits into the old bytes and the new. The file is recorded as the parser
// records what it reads, changed, and checked: the record must call it
// changed exactly when its bytes differ, and a record brought up to date
// must then describe the file.
#include "ppd_source_identity.h"

#include "corefoundation/hashing.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private folder for one input, removed with its files when the input is
// done: a worker killed at the end of a campaign leaves one at most.
class Folder {
  public:
    Folder() {
        if (!mkdtemp(path_.data())) std::abort();
    }
    ~Folder() {
        unlink(file("f.ppd").c_str());
        unlink(file("f.new").c_str());
        rmdir(path_.c_str());
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_ = "/tmp/ppd-identity-fuzz-XXXXXX";
};

void put(const std::string& file, std::string_view bytes) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

struct stat statOf(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) std::abort();
    return st;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t how = data[0];
    const size_t split = std::min<size_t>((size_t{data[1]} << 8 | data[2]), size - 3);
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string_view before = rest.substr(0, split);
    const std::string_view after = (how & 4) ? before : rest.substr(split);

    const Folder folder;
    const std::string file = folder.file("f.ppd");
    put(file, before);
    // As the parser records a file it has read.
    const struct stat read = statOf(file);
    ppdlib::SourceFile source;
    ppdlib::recordIdentity(read, source);
    ppdlib::SourceRecord recorded{};
    recorded.size = source.size;
    recorded.mtimeNs = source.mtimeNs;
    recorded.ctimeNs = source.ctimeNs;
    recorded.device = source.device;
    recorded.inode = source.inode;
    recorded.contentHash = px::hashBytes(before);
    recorded.flags = source.settled ? ppdlib::kSourceSettled : 0u;

    if (how & 1) {
        const std::string staged = folder.file("f.new");
        put(staged, after);
        if (std::rename(staged.c_str(), file.c_str()) != 0) std::abort();
    } else if (!(how & 4)) {
        put(file, after);
    }
    const timespec times[2] = {{0, UTIME_OMIT}, (how & 2) ? read.st_mtim : timespec{0, UTIME_NOW}};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) std::abort();

    ppdlib::SourceRecord fresh{};
    const auto state = ppdlib::compareSource(recorded, file, statOf(file), fresh);
    if ((state == ppdlib::SourceState::Changed) != (before != after)) __builtin_trap();
    if (state == ppdlib::SourceState::SameBytes) {
        // The record brought up to date stands for the file as it is.
        ppdlib::SourceRecord again{};
        if (ppdlib::compareSource(fresh, file, statOf(file), again) == ppdlib::SourceState::Changed)
            __builtin_trap();
    }
    return 0;
}
