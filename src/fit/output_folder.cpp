#include "fit/output_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <set>
#include <system_error>

#include "calibration/tracer_data.hpp"
#include "models/transit_distribution.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {

namespace {

constexpr const char* lockName = ".zorvek-fit.lock";
constexpr const char* stagingPrefix = ".zorvek-fit-staging-";

std::string cause() { return errno != 0 ? std::strerror(errno) : "unknown cause"; }

// The lock of a folder: flock(2) on a lock file, dropped by the system when
// the process ends in any way. The file is removed on release while still
// held; a run that opened it just before checks, once it holds the lock,
// that the name still leads to the file it locked, and starts again if not.
int takeLock(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / lockName;
    for (;;) {
        errno = 0;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) throw FileError("create", path.string(), cause());
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            const std::string why = cause();
            close(fd);
            if (busy)
                throw FileError("write into", folder.string(),
                                "another zorvek-fit run is writing into this folder; wait for it to end or give "
                                "another --out");
            throw FileError("lock", path.string(), why);
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        close(fd);
    }
}

// Every regular file under root, as paths relative to it.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out.push_back(std::filesystem::relative(entry.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "tracer-<k>": a folder of one tracer's outputs.
bool isTracerFolder(std::string_view name) { return name.rfind("tracer-", 0) == 0 && allDigits(name.substr(7)); }

}  // namespace

bool isOwnOutputName(const std::string& path) {
    std::string_view name = path;
    if (const std::size_t slash = name.find('/'); slash != std::string_view::npos) {
        if (!isTracerFolder(name.substr(0, slash))) return false;
        name.remove_prefix(slash + 1);
    }
    for (const char* fixed : {"fit-summary.csv", "fit-tracers.csv", "fit-report.txt", "fit-input.dat",
                              "fit-observations.dat", "fit-curves.png", "fit-curves.svg", "fit-profile.png",
                              "fit-profile.svg", "fit-curves-tracers.png", "fit-curves-tracers.svg"})
        if (name == fixed) return true;
    // <prefix><model><suffix>; the answers carry "-<rank>" before ".txt".
    struct Pattern {
        const char *prefix, *suffix;
    };
    const Pattern patterns[] = {{"fit-profile-", ".csv"},      {"fit-curves-", ".csv"}, {"fit-map-", ".png"},
                                {"fit-map-", ".svg"},          {"posterior-", ".csv"},  {"posterior-corner-", ".png"},
                                {"posterior-corner-", ".svg"}, {"answers-", ".txt"},    {"fit-distribution-", ".png"},
                                {"fit-distribution-", ".svg"}};
    // A model of the family, or a mixture of two: "gamma+piston-flow".
    const auto isModel = [](std::string_view model) {
        const auto one = [](std::string_view n) {
            for (const exact::DistributionEntry& e : exact::distributionTable())
                if (n == e.name) return true;
            return false;
        };
        const std::size_t plus = model.find('+');
        return plus == std::string_view::npos ? one(model) : one(model.substr(0, plus)) && one(model.substr(plus + 1));
    };
    for (const Pattern& p : patterns) {
        const std::string_view prefix = p.prefix, suffix = p.suffix;
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        std::string_view model = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (prefix == "answers-") {
            const std::size_t dash = model.rfind('-');
            if (dash == std::string_view::npos || !allDigits(model.substr(dash + 1))) continue;
            model = model.substr(0, dash);
        }
        // Answers files are written for the classic four only.
        if (prefix == "answers-") {
            for (const calibration::FitModel m :
                 {calibration::FitModel::ExponentialPiston, calibration::FitModel::Dispersion,
                  calibration::FitModel::PistonFlow, calibration::FitModel::LinearPiston})
                if (model == calibration::modelName(m)) return true;
        } else if (isModel(model)) {
            return true;
        }
    }
    return false;
}

OutputFolder::OutputFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    created_ = !std::filesystem::exists(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
    if (ec) throw FileError("create", folder_.string(), ec.message());
    if (!std::filesystem::is_directory(folder_))
        throw FileError("create", folder_.string(), "the name exists and is not a folder");
    lock_ = takeLock(folder_);
    // Staging folders of runs that ended without cleaning up (killed) are
    // theirs alone: the lock is held now.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
        if (entry.path().filename().string().rfind(stagingPrefix, 0) == 0 && entry.is_directory())
            std::filesystem::remove_all(entry.path(), ec);
    staging_ = folder_ / (stagingPrefix + std::to_string(getpid()));
    errno = 0;
    if (mkdir(staging_.c_str(), 0755) != 0) {
        const std::string why = cause();
        unlink((folder_ / lockName).c_str());
        close(lock_);
        throw FileError("create", staging_.string(), why);
    }
}

OutputFolder::~OutputFolder() {
    std::error_code ec;
    std::filesystem::remove_all(staging_, ec);
    if (lock_ >= 0) {
        unlink((folder_ / lockName).c_str());
        close(lock_);
    }
    // A folder made for a run that wrote nothing is not left behind.
    if (created_) std::filesystem::remove(folder_, ec);  // only when empty
}

std::vector<std::string> OutputFolder::commit() {
    std::set<std::string> written;
    for (const std::filesystem::path& relative : filesUnder(staging_)) {
        const std::filesystem::path target = folder_ / relative;
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        struct stat status {};
        if (lstat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            throw FileError("replace", target.string(), "the name is a folder; remove or rename it");
        errno = 0;
        if (std::rename((staging_ / relative).c_str(), target.c_str()) != 0)
            throw FileError("move into place", target.string(), cause());
        written.insert(relative.generic_string());
    }

    // The program's own files of an earlier run that this one did not write.
    std::vector<std::string> removed;
    std::vector<std::filesystem::path> folders{""};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (isTracerFolder(name) && entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(name);
    }
    for (const std::filesystem::path& sub : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / sub, ec)) {
            const std::string name = (sub / entry.path().filename()).generic_string();
            if (!isOwnOutputName(name) || written.count(name)) continue;
            struct stat status {};
            if (lstat(entry.path().c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
                continue;
            if (unlink(entry.path().c_str()) == 0) removed.push_back(name);
        }
        if (!sub.empty()) rmdir((folder_ / sub).c_str());  // only when empty
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

}  // namespace zorvek::fit
