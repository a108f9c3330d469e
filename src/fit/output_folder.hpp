// The output folder of one zorvek-fit run, written whole or not at all.
//
// The run takes the folder's lock (a second run into the same folder is
// refused while the first holds it, so that the files of two runs never
// mix), and its writers write into a staging folder inside it. Only when
// everything is written does commit() move each file into place by
// rename(2), which replaces what had the name (a symbolic link itself, never
// its target) and never leaves a file half written under its own name; it
// then removes the program's own files of an earlier run that this run did
// not write (other models' answers and profiles, an old posterior), so the
// folder holds one run. A run that fails or is interrupted leaves the folder
// as it was: the destructor removes the staging folder with whatever is in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zorvek::fit {

class OutputFolder {
public:
    // Creates the folder (and its parents) and takes its lock; a FileError
    // when it cannot be created or another run holds the lock.
    explicit OutputFolder(std::filesystem::path folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where the writers write: a fresh staging folder inside the folder.
    const std::filesystem::path& staging() const { return staging_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Moves every staged file into the folder and removes the program's own
    // files of an earlier run that were not written now. Returns the names
    // removed (relative to the folder).
    std::vector<std::string> commit();

private:
    std::filesystem::path folder_, staging_;
    int lock_ = -1;
    bool created_ = false;  // the folder did not exist before
};

// Whether a name (relative to an output folder, '/' between parts) is one
// of the files zorvek-fit writes for one well: fit-summary.csv,
// fit-profile-<model>.csv, answers-<model>-<rank>.txt, posterior-<model>.csv,
// tracer-<k>/fit-curves-<model>.csv and the others.
bool isOwnOutputName(const std::string& name);

}  // namespace zorvek::fit
