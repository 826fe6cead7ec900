/*
 * Reads the local wall clock as a day number plus milliseconds since midnight, with time and date
 * texts in the user's locale. A caller's clock, when given, replaces the system one, and elapsed
 * time is worked out from the numbers alone, never from the texts.
 */
#include "shell/job_clock.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tarnwell {

namespace {

const std::locale& user_locale() {
    static const std::locale loc = [] {
        try {
            // The empty name asks for the environment's locale and throws when that is not
            // installed; the classic locale then serves instead. The static keeps the first result
            // for the whole run.
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return loc;
}

std::string format_time(const std::tm& tm, const char* format) {
    std::ostringstream os;
    os.imbue(user_locale());
    os << std::put_time(&tm, format);
    return os.str();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
    // era 4, yoe 369, doy 306 and doe 135080, so the result is 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

ClockReading read_system_clock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    ClockReading r;
    r.day = days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                            static_cast<unsigned>(tm.tm_mday));
    r.ms_of_day = static_cast<int32_t>((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000 +
                                       (ms < 0 ? ms + 1000 : ms));
    r.time_text = format_time(tm, "%X");
    r.date_text = format_time(tm, "%x");
    return r;
}

ClockReading read_clock(const JobClock& clock) {
    return clock ? clock() : read_system_clock();
}

int64_t elapsed_ms(const ClockReading& start, const ClockReading& end) {
    // From day 10 at 86399000 ms to day 11 at 500 ms: 86400000 - 86398500 = 1500 ms.
    return (end.day - start.day) * 86400000LL +
           (static_cast<int64_t>(end.ms_of_day) - start.ms_of_day);
}

}  // namespace tarnwell
