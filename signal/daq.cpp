// The acquisition interface on comedilib.
//
// The handler speaks in the old board's terms: device numbers from 1, a gain,
// and signed counts where 2048 counts are 5 V. Here those become a comedi
// device file, a range index and physical volts read back through the
// board's own range table, so any comedi board with an analog input serves.
#include "signal/daq.h"

#include <comedilib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "signal/daq_simulation.h"

namespace {

// Volts are mapped so that 1 V gives 409.6 counts, and the result is held to -2048..2047. An input
// of exactly 5 V computes to 2048 and comes out as 2047, while -5 V keeps its full -2048.
constexpr double kCountsPerVolt = 2048.0 / 5.0;
constexpr int kMinCount = -2048;
constexpr int kMaxCount = 2047;

// Checked by both DAQ_BoardType and DAQ_Op before they open a device, so while it is set no comedi
// call is made.
bool simulationInstalled = false;
daq_simulation::Board simulatedBoard;
daq_simulation::Request lastRequest;

// Device 1 opens /dev/comedi0. Numbers below 1 give null, the same result as a failed open, so
// callers have one case to test. A non-null handle is the caller's to close.
comedi_t* OpenDevice(int device) {
    if (device < 1) return nullptr;
    char path[32];
    std::snprintf(path, sizeof path, "/dev/comedi%d", device - 1);
    return comedi_open(path);
}

// The raw code is passed along with the volts because NaN alone does not say which rail was hit:
// raw 0 means the bottom of the range, any other value the top.
std::int16_t VoltsToCount(double volts, const comedi_range* range, lsampl_t raw) {
    // Out-of-range readings come back as NaN: they sit at the rail they hit.
    if (std::isnan(volts)) volts = raw == 0 ? range->min : range->max;
    // Rounding and clamping happen while the value is still a double, so a board range wider than
    // 5 V cannot overflow the 16-bit cast: 10 V gives 4096, then 2047.
    double counts = std::nearbyint(volts * kCountsPerVolt);
    if (counts < kMinCount) counts = kMinCount;
    if (counts > kMaxCount) counts = kMaxCount;
    return static_cast<std::int16_t>(counts);
}

// Reads exactly `bytes` bytes of the running command, waiting at most
// timeoutMs for each piece.
bool ReadAll(int fd, unsigned char* out, std::size_t bytes, int timeoutMs) {
    // One read may return part of the data, so the loop adds up pieces until `bytes` is reached. A
    // timeout, an error or an early end of data gives false, with `out` partly filled.
    std::size_t done = 0;
    while (done < bytes) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = read(fd, out + done, bytes - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// NotAvailable lets DAQ_Op fall back to software pacing; Failed ends the acquisition without a
// second attempt.
enum class Timed { Done, NotAvailable, Failed };

// Hardware-timed: one channel, count scans at the given period. NotAvailable
// when the board cannot run such a command at all, before anything started.
Timed AcquireTimed(comedi_t* dev, unsigned subdevice, unsigned chanspec, unsigned periodNs,
                   int count, std::vector<lsampl_t>& raw) {
    comedi_cmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    if (comedi_get_cmd_generic_timed(dev, subdevice, &cmd, 1, periodNs) < 0) {
        return Timed::NotAvailable;
    }
    // The command keeps a pointer to chanspec, a by-value parameter that lives until this function
    // returns. One channel per scan means the list length and scan_end_arg must both be 1.
    cmd.chanlist = &chanspec;
    cmd.chanlist_len = 1;
    cmd.scan_end_arg = 1;
    cmd.stop_src = TRIG_COUNT;
    cmd.stop_arg = static_cast<unsigned>(count);
    // The board may round the timing; a second test confirms what it settled on.
    comedi_command_test(dev, &cmd);
    if (comedi_command_test(dev, &cmd) != 0) return Timed::Failed;
    if (comedi_command(dev, &cmd) < 0) return Timed::Failed;

    // The driver streams either 32-bit or 16-bit samples, as this flag tells. A wrong width would
    // misjudge the byte total and split the samples at the wrong places.
    const bool wide = (comedi_get_subdevice_flags(dev, subdevice) & SDF_LSAMPL) != 0;
    const std::size_t sampleBytes = wide ? sizeof(lsampl_t) : sizeof(sampl_t);
    std::vector<unsigned char> bytes(sampleBytes * static_cast<std::size_t>(count));
    const double seconds = static_cast<double>(periodNs) * 1e-9 * count;
    // The wait allows for the whole acquisition plus five seconds, since a driver may hand over
    // its data late. 1000 samples at 100000 ns take 0.1 s, which gives 5100 ms. The cap keeps long
    // acquisitions within poll's int.
    const int timeoutMs = static_cast<int>(std::fmin(seconds * 1000.0 + 5000.0, INT_MAX));
    if (!ReadAll(comedi_fileno(dev), bytes.data(), bytes.size(), timeoutMs)) {
        // The command may still be running after a timeout, so it is stopped before the caller
        // closes the device.
        comedi_cancel(dev, subdevice);
        return Timed::Failed;
    }
    raw.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        if (wide) {
            lsampl_t v;
            // Copied out of the byte buffer with memcpy, so that no sample pointer is formed into
            // raw bytes.
            std::memcpy(&v, bytes.data() + k * sampleBytes, sizeof v);
            raw[k] = v;
        } else {
            sampl_t v;
            std::memcpy(&v, bytes.data() + k * sampleBytes, sizeof v);
            raw[k] = v;
        }
    }
    return Timed::Done;
}

// For boards without timed streaming input: single reads
// paced by the clock.
bool AcquirePaced(comedi_t* dev, unsigned subdevice, int channel, unsigned range,
                  unsigned periodNs, int count, std::vector<lsampl_t>& raw) {
    raw.resize(static_cast<std::size_t>(count));
    timespec next;
    // Deadlines are absolute and advance by one period from this start, so the time spent in a
    // read does not add up as drift.
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 0; k < count; ++k) {
        if (comedi_data_read(dev, subdevice, static_cast<unsigned>(channel), range, AREF_GROUND,
                             &raw[k]) < 0) {
            return false;
        }
        // The period is split into seconds and nanoseconds to keep tv_nsec in its legal range.
        // With 2500000000 ns and tv_nsec at 700000000, the sum 1200000000 carries to 200000000 and
        // tv_sec grows by 3.
        next.tv_nsec += periodNs % 1000000000u;
        next.tv_sec += periodNs / 1000000000u;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        // A signal can end the sleep early; the same absolute deadline is then waited for again.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    return true;
}

int SimulatedOp(int device, int channel, int gain, std::int16_t* buffer, int count,
                double sampleRate) {
    // Recorded before the failure test, so a call the simulated board refuses is counted too.
    // Arguments that DAQ_Op itself rejects do not get here.
    lastRequest.device = device;
    lastRequest.channel = channel;
    lastRequest.gain = gain;
    lastRequest.count = count;
    lastRequest.sampleRate = sampleRate;
    ++lastRequest.calls;
    if (!simulatedBoard.present || simulatedBoard.failAcquisition) return -1;
    const std::vector<std::int16_t>& counts = simulatedBoard.counts;
    // Counts {1, 2, 3} asked for five samples give 1, 2, 3, 1, 2. An empty list gives zeros and
    // avoids a modulo by zero.
    for (int k = 0; k < count; ++k) {
        buffer[k] = counts.empty() ? 0 : counts[static_cast<std::size_t>(k) % counts.size()];
    }
    return 0;
}

}  // namespace

int DAQ_BoardType(int device, std::int16_t* typeCode) {
    if (typeCode == nullptr) return -1;
    if (simulationInstalled) {
        *typeCode = simulatedBoard.present ? 0 : -1;
        return 0;
    }
    *typeCode = -1;
    comedi_t* dev = OpenDevice(device);
    if (dev == nullptr) return 0;
    const int subdevice = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AI, 0);
    // A subdevice number too large for the 16-bit code leaves -1 in place, as if no board were
    // there.
    if (subdevice >= 0 && subdevice <= INT16_MAX) *typeCode = static_cast<std::int16_t>(subdevice);
    comedi_close(dev);
    return 0;
}

int DAQ_Op(int device, int channel, int gain, std::int16_t* buffer, int count,
           double sampleRate) {
    // Tested ahead of the simulation branch, so simulated and real boards reject the same
    // arguments.
    if (buffer == nullptr || count < 1 || !std::isfinite(sampleRate) || sampleRate <= 0) {
        return -1;
    }
    if (simulationInstalled) return SimulatedOp(device, channel, gain, buffer, count, sampleRate);

    const double periodNs = std::nearbyint(1e9 / sampleRate);
    // The period must fit comedi's unsigned nanoseconds: 0.25 Hz needs 4000000000 and passes, 0.2
    // Hz needs 5000000000 and is refused.
    if (periodNs < 1 || periodNs > UINT_MAX) return -1;
    comedi_t* dev = OpenDevice(device);
    if (dev == nullptr) return -1;
    // Stays -1 unless the converted samples reach the buffer; the paths below all meet at the
    // single comedi_close.
    int status = -1;
    const int subdevice = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AI, 0);
    if (subdevice >= 0 && channel >= 0 &&
        channel < comedi_get_n_channels(dev, static_cast<unsigned>(subdevice))) {
        const unsigned subd = static_cast<unsigned>(subdevice);
        const unsigned chan = static_cast<unsigned>(channel);
        const int ranges = comedi_get_n_ranges(dev, subd, chan);
        const unsigned range = (gain >= 0 && gain < ranges) ? static_cast<unsigned>(gain) : 0u;
        comedi_range* rangeInfo = comedi_get_range(dev, subd, chan, range);
        const lsampl_t maxdata = comedi_get_maxdata(dev, subd, chan);
        std::vector<lsampl_t> raw;
        bool acquired = false;
        if (rangeInfo != nullptr && maxdata > 0) {
            const unsigned period = static_cast<unsigned>(periodNs);
            Timed timed = Timed::NotAvailable;
            if ((comedi_get_subdevice_flags(dev, subd) & SDF_CMD_READ) != 0) {
                timed = AcquireTimed(dev, subd, CR_PACK(chan, range, AREF_GROUND), period, count,
                                     raw);
            }
            acquired = timed == Timed::Done ||
                       (timed == Timed::NotAvailable &&
                        AcquirePaced(dev, subd, channel, range, period, count, raw));
        }
        if (acquired) {
            // Conversion waits until the raw samples are complete, and must come before
            // comedi_close because rangeInfo belongs to the open device.
            for (int k = 0; k < count; ++k) {
                buffer[k] = VoltsToCount(comedi_to_phys(raw[k], rangeInfo, maxdata), rangeInfo,
                                         raw[k]);
            }
            status = 0;
        }
    }
    comedi_close(dev);
    return status;
}

namespace daq_simulation {

// Keeps its own copy of the board and clears the recorded request, so the call count restarts at
// zero.
void Install(const Board& board) {
    simulationInstalled = true;
    simulatedBoard = board;
    lastRequest = Request{};
}

void Uninstall() {
    simulationInstalled = false;
    simulatedBoard = Board{};
    lastRequest = Request{};
}

Request LastRequest() { return lastRequest; }

}  // namespace daq_simulation
