#pragma once

namespace quillon {

// Proportional-integral controller that turns a peer's play-out timing error into a
// resampling ratio close to 1 for the jitter buffer. A plain value; the owner locks.
struct EcoDriftPI {
    double integral = 0.0;
    double ratio = 1.0; // the last ratio returned
    double lastErrUs = 0.0; // the error of the last call

    // errUs: the smoothed timing error; dtUs: time since the previous call (a negative one
    // adds nothing); skewPpm: the clock filter's skew when its clock is stable, else 0.
    double update(double errUs, double dtUs, double skewPpm);
};

} // namespace quillon
