// Writing a file in place of another: the new text goes to a temporary file
// beside the target, which takes the target's place in one rename only when
// it is committed. A reader sees the old file or the whole new one, never a
// part, and a failure at any step leaves the old file as it was. The one way
// the platform library replaces a file; the C calls PXStagedFile... of
// <platform/core_objects.h> hand it to the host. Internal to the platform
// library.
#ifndef PLATFORM_COREFOUNDATION_STAGED_FILE_H
#define PLATFORM_COREFOUNDATION_STAGED_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace px {

// Why a step of replacing a file failed.
struct FileFailure {
    int error = 0;       // an errno value
    std::string message; // "<target>: <step>: <reason>"
};

class StagedFile {
  public:
    StagedFile() = default;
    // A file still staged is discarded.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Begins replacing target. A symbolic link at target is followed to the
    // file it names, which is replaced in its own folder, so the link stays
    // a link. The committed file gets `mode` when given; otherwise an
    // existing target keeps its mode (and, where the process may, its
    // owner) and a new one gets 0666 less the umask. False with `failure`
    // when the temporary file cannot be made.
    bool open(const std::string& target, std::optional<mode_t> mode, FileFailure& failure);

    // Appends the bytes. False with `failure` when they cannot be written;
    // the staged file is then discarded and can no longer be committed.
    bool write(const void* data, size_t length, FileFailure& failure);

    // How commit() makes the new file last. Unflushed suits a file whose
    // reader checks it whole and rebuilds it when the check fails (a cache):
    // after a crash it finds the old file, the new one or one it rejects,
    // and the write does not wait for the disk.
    enum class Durability { Flushed, Unflushed };

    // Flushes the file, renames it over the target and flushes the folder
    // that holds the rename (Unflushed: only renames). False with `failure`
    // and the target untouched when the file cannot be flushed or put in
    // place; either way the staged file is gone afterwards.
    bool commit(FileFailure& failure, Durability durability = Durability::Flushed);

    // Removes the temporary file; the target stays as it was. Harmless when
    // nothing is staged.
    void discard() noexcept;

    bool isOpen() const { return fd_ >= 0; }
    // The path given to open(), for messages.
    const std::string& target() const { return target_; }

  private:
    // Discards the staged file and describes the failed step; the reason is
    // the error's text unless given.
    bool fail(const char* step, int error, FileFailure& failure, const char* reason = nullptr);

    std::string target_;
    std::string destination_; // target_ with its links followed
    std::string staging_;     // the temporary file beside destination_
    int fd_ = -1;
};

} // namespace px

// What a PXStagedFileRef of the C calls designates.
struct PXStagedFile {
    px::StagedFile file;
};

#endif
