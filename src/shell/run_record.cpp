/*
 * Builds the text of a run record and passes it on as jobs start. Scripts, charts and jobs become
 * finished lines in one list, while the seed and command line are kept apart and put in front
 * whenever the whole is assembled. One mutex guards this stored state, and the private helpers
 * expect their caller to hold it.
 */
#include "shell/run_record.h"

#include <fstream>
#include <iterator>

#include "shell/safe_file.h"
#include "shell/sha256.h"

namespace tarnwell {

namespace {

std::string at_line(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : "";
}

}  // namespace

std::string file_sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "unreadable";
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxReadBytes) return "unreadable";
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    // An input that shrinks after its size was taken fails here, so a partial text is never
    // hashed.
    if (!in.read(bytes.data(), size)) return "unreadable";
    return sha256_hex(bytes);
}

void RunRecord::set_start_seed(uint32_t seed, bool from_clock) {
    std::lock_guard lock(mutex_);
    start_seed_ = seed;
    start_from_clock_ = from_clock;
}

void RunRecord::set_command_line(std::string line) {
    std::lock_guard lock(mutex_);
    command_line_ = std::move(line);
}

void RunRecord::begin_script(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.clear();
    jobs_ = 0;
    // Goes back to 0 with the entries, so the header lines are sent again with the new script's
    // first job.
    told_ = 0;
    line_ = 0;
    entries_.push_back("script: " + path + " sha256 " + file_sha256(path));
}

void RunRecord::add_chart(int line, const std::string& path) {
    std::lock_guard lock(mutex_);
    add(at_line(line) + "read " + path + " sha256 " + file_sha256(path));
}

void RunRecord::add_job(const std::string& task, int threads, uint32_t generator, bool seed_given) {
    std::lock_guard lock(mutex_);
    // Counted before add, which sends nothing to on_line while jobs_ is 0.
    ++jobs_;
    std::string text = at_line(line_) + "job " + std::to_string(jobs_) + ": " + task + ", " +
                       std::to_string(threads) + (threads == 1 ? " thread" : " threads") + ", ";
    // A given seed is shown signed, so 4294967295 reads as -1; otherwise the unsigned value is
    // written.
    if (seed_given)
        text += "seed " + std::to_string(static_cast<int32_t>(generator)) + " (Specify Random Seed)";
    else
        text += "no seed given: the generator stood at " + std::to_string(generator);
    add(std::move(text));
}

void RunRecord::set_line(int line) {
    std::lock_guard lock(mutex_);
    line_ = line;
}

std::vector<std::string> RunRecord::lines() const {
    std::lock_guard lock(mutex_);
    return lines_locked();
}

std::vector<std::string> RunRecord::lines_locked() const {
    std::vector<std::string> out{"Tarnwell " TARNWELL_VERSION " run record"};
    if (!command_line_.empty()) out.push_back("command line: " + command_line_);
    const std::string seed = std::to_string(start_seed_);
    out.push_back(start_from_clock_
                      ? "clock seed: " + seed + " (the run repeats exactly with --seed " + seed + ")"
                      : "start seed: " + seed + " (--seed)");
    out.insert(out.end(), entries_.begin(), entries_.end());
    return out;
}

// on_line runs with mutex_ held, so the callback must not call back into this object: the mutex is
// not recursive.
void RunRecord::add(std::string line) {
    entries_.push_back(std::move(line));
    if (!on_line || jobs_ == 0) return;
    // The lines before the first job go out with it.
    const std::vector<std::string> all = lines_locked();
    // With no command line, a script and one chart, the first job makes five lines and all are
    // sent; a second job then sends only the sixth.
    for (size_t i = told_; i < all.size(); ++i) on_line(all[i]);
    told_ = all.size();
}

}  // namespace tarnwell
