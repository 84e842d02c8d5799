// Resident-memory figures of this process, for benchmarks that report what
// their calls cost in memory.
#pragma once

#include <fstream>
#include <string>

// A memory figure of /proc/self/status ("VmRSS", "VmHWM") in MB.
inline double StatusMB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Starts the peak-memory measure: resets the peak to what is resident now.
inline double StartPeakMeasure() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMB("VmRSS");
}
