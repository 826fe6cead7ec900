/*
 * Works out how many CPUs the process may use. available_cpus starts from the affinity mask or the
 * hardware count and, on Linux, lowers that by the cgroup quota. cpus_allowed_by_quota goes
 * through the cgroup text line by line and sends each line to the v2 or the v1 reader. Throughout
 * the helpers 0 means no limit, so a file that cannot be read restricts nothing.
 */
#include "shell/parallel.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace tarnwell {

namespace {

std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A file that does not open gives an empty line, which the parsers turn into no limit.
    if (in) std::getline(in, line);
    return line;
}

bool parse_count(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        value = std::stoll(text, &used);
        // The whole text must be a number: "12x" is refused, though value has been set to 12 by
        // then.
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// quota / period rounded up, at least 1; 0 when either is not a positive number.
int cpus_of(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    // A quota of 150000 over a period of 100000 gives 249999 / 100000, so 2 CPUs.
    return static_cast<int>(std::max<int64_t>(1, (quota + period - 1) / period));
}

// The smaller of two limits where 0 means none.
int tighter(int a, int b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return std::min(a, b);
}

// cgroup v2: "max 100000" or "QUOTA PERIOD".
int cpus_from_cpu_max(const std::string& line) {
    std::istringstream in(line);
    std::string quota, period;
    int64_t q = 0, p = 0;
    if (!(in >> quota >> period) || quota == "max") return 0;
    if (!parse_count(quota, q) || !parse_count(period, p)) return 0;
    return cpus_of(q, p);
}

// A limit set on a group holds for every group below it: the tightest from
// dir up to root.
int v2_limit(const std::string& root, std::string dir) {
    int limit = 0;
    for (;;) {
        limit = tighter(limit, cpus_from_cpu_max(read_first_line(root + dir + "/cpu.max")));
        // Tested after the read, so that root's own file counts too: "/a/b" reads /a/b, /a and
        // then root.
        if (dir.empty() || dir == "/") break;
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos || slash == 0 ? std::string() : dir.substr(0, slash);
    }
    return limit;
}

int v1_limit(const std::string& dir) {
    int64_t quota = 0, period = 0;
    if (!parse_count(read_first_line(dir + "/cpu.cfs_quota_us"), quota)) return 0;
    if (!parse_count(read_first_line(dir + "/cpu.cfs_period_us"), period)) return 0;
    // A negative quota parses and becomes 0, no limit, in cpus_of.
    return cpus_of(quota, period);
}

}  // namespace

int cpus_allowed_by_quota(const std::string& root, const std::string& proc_self_cgroup) {
    std::istringstream lines(proc_self_cgroup);
    std::string line;
    int limit = 0;
    while (std::getline(lines, line)) {
        // hierarchy-ID:controller-list:path
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        // "4:cpu,cpuacct:/app" gives the controllers "cpu,cpuacct" and the path "/app"; "0::/app"
        // has no controllers and is read as v2.
        const std::string controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        if (path == "/") path.clear();
        if (controllers.empty()) {
            limit = tighter(limit, v2_limit(root, path));
            continue;
        }
        bool cpu = false;
        std::istringstream names(controllers);
        // Whole names are compared, so "cpuset" does not pass for "cpu".
        for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
        if (!cpu) continue;
        // Inside a container the group is often mounted as the hierarchy's root.
        for (const std::string& mount : {controllers, std::string("cpu"), std::string("cpu,cpuacct")}) {
            int found = v1_limit(root + "/" + mount + path);
            if (found == 0 && !path.empty()) found = v1_limit(root + "/" + mount);
            if (found != 0) {
                limit = tighter(limit, found);
                // The first mount name that yields a limit settles this line.
                break;
            }
        }
    }
    return limit;
}

int available_cpus() {
    int cpus = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
    // Reached with 0 off Linux or when the affinity call fails; hardware_concurrency may return 0
    // as well, hence the next fallback.
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    if (cpus <= 0) cpus = 1;
#if defined(__linux__)
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    const int quota = cpus_allowed_by_quota("/sys/fs/cgroup", text.str());
    if (quota > 0) cpus = std::min(cpus, quota);
#endif
    return std::max(cpus, 1);
}

}  // namespace tarnwell
