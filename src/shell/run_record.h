// What a reviewer needs to run the jobs again: the program and its command
// line, the script and each chart read, by name and by content (SHA-256),
// and each job's task, threads and seed, the clock seed included, so that a
// run without "Specify Random Seed" can be repeated too.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

class RunRecord {
public:
    // The generator's seed at start-up; from_clock tells whether the clock
    // chose it (batch mode's --seed chooses it otherwise).
    void set_start_seed(uint32_t seed, bool from_clock);
    // How the program was started; empty for the window.
    void set_command_line(std::string line);

    // A script run starts the record afresh; its charts and jobs follow.
    void begin_script(const std::string& path);
    // A chart or data file read at a script line (0: from the window).
    void add_chart(int line, const std::string& path);
    // The job about to run: its task caption, threads and the seed it
    // starts from (given: "Specify Random Seed" was on).
    void add_job(const std::string& task, int threads, uint32_t generator, bool seed_given);
    // The script line that the next entries come from; 0 outside a script.
    void set_line(int line);

    std::vector<std::string> lines() const;
    // Told each line as it is added, from the first job on, and the lines
    // before it when that job is added; may be empty.
    std::function<void(const std::string&)> on_line;

private:
    // Both under the lock.
    void add(std::string line);
    std::vector<std::string> lines_locked() const;

    mutable std::mutex mutex_;
    uint32_t start_seed_ = 0;
    bool start_from_clock_ = true;
    std::string command_line_;
    std::vector<std::string> entries_;  // script, charts, jobs
    int line_ = 0;
    int jobs_ = 0;
    size_t told_ = 0;  // lines passed to on_line so far
};

// "<64 hex digits>", or "unreadable" when the file cannot be read again.
std::string file_sha256(const std::string& path);

}  // namespace tarnwell
