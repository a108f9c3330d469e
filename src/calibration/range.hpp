// The range of a calibrated parameter: fixed when its ends coincide.
#pragma once

namespace zorvek::calibration {

struct Range {
    double low = 0, high = 0;  // low == high: the parameter is fixed
    bool fixed() const { return low == high; }
};

}  // namespace zorvek::calibration
