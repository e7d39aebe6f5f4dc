#include "engine/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 residentPages = 0;
};

// Every process's parent and resident size from its /proc/<pid>/stat, read without the
// allocating Qt file classes: this runs ten times a second.
std::vector<ProcessEntry> allProcesses() {
    std::vector<ProcessEntry> all;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return all;
    char path[64];
    char buf[1024];
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long long pid = std::strtoll(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::snprintf(path, sizeof path, "/proc/%lld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so count from the last ')'.
        const char* field = std::strrchr(buf, ')');
        if (!field)
            continue;
        ProcessEntry entry;
        entry.pid = pid;
        // Fields from 3 (state) on; ppid is 4, rss is 24.
        int index = 2;
        for (const char* p = field + 1; *p && index < 24; ++p) {
            if (*p != ' ')
                continue;
            ++index;
            if (index == 4)
                entry.parent = std::strtoll(p + 1, nullptr, 10);
            else if (index == 24)
                entry.residentPages = std::strtoll(p + 1, nullptr, 10);
        }
        if (field[2] == 'Z' || field[2] == 'X')
            entry.residentPages = 0;
        all.push_back(entry);
    }
    ::closedir(proc);
    return all;
}

std::vector<ProcessEntry> treeOf(qint64 pid) {
    const std::vector<ProcessEntry> all = allProcesses();
    std::vector<ProcessEntry> tree;
    for (const ProcessEntry& e : all)
        if (e.pid == pid)
            tree.push_back(e);
    if (tree.empty())
        return tree;
    for (size_t i = 0; i < tree.size(); ++i)
        for (const ProcessEntry& e : all)
            if (e.parent == tree[i].pid && e.pid != pid)
                tree.push_back(e);
    return tree;
}

} // namespace

QList<qint64> processTree(qint64 pid) {
    QList<qint64> pids;
    for (const ProcessEntry& e : treeOf(pid))
        pids << e.pid;
    return pids;
}

qint64 processTreeResidentBytes(qint64 pid) {
    if (pid <= 0)
        return 0;
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    qint64 pages = 0;
    for (const ProcessEntry& e : treeOf(pid))
        pages += e.residentPages;
    return pages * pageSize;
}

void signalProcessTree(qint64 pid, int signal) noexcept {
    if (pid <= 0)
        return;
    try {
        const std::vector<ProcessEntry> tree = treeOf(pid);
        // Descendants first: once the engine is gone its helpers would be orphaned and lost
        // from the tree.
        for (auto it = tree.rbegin(); it != tree.rend(); ++it)
            ::kill(pid_t(it->pid), signal);
    } catch (...) {
        ::kill(pid_t(pid), signal);
    }
}

} // namespace orv
