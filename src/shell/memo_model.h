// The Output Memo: the log, an ordered list of text lines.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell {

class MemoModel {
public:
    void append(const std::string& line);
    void clear();
    std::vector<std::string> lines() const;
    size_t size() const;

    // Observers see each appended line (and a clear as an empty optional
    // call of on_clear), on the thread that made the change.
    using LineObserver = std::function<void(const std::string&)>;
    using ClearObserver = std::function<void()>;
    void add_observer(LineObserver on_line, ClearObserver on_clear = {});

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<LineObserver> line_observers_;
    std::vector<ClearObserver> clear_observers_;
};

}  // namespace tarnwell
