// Why a step failed, in the user's words.
#include "analysis/failure_reasons.h"

#include "analysis/toolkit/spt_types.h"

// Turns a toolkit status into one sentence through a single switch, keeping no state.
// ReportFailure appends the sentence below its first line and takes an empty string to mean that
// there is nothing to add, so a status that stands for a real failure must not return one.
std::string SptStatusReason(int status) {
    switch (status) {
        case SptSuccess:
        case SptCancelled:
            return "";
        case SptNonFiniteInput:
            return "The signal holds a value that is not a finite number (NaN or infinity).";
        case SptResultNotFinite:
            return "The result is too large to represent: the signal's values are too large; "
                   "scale the signal down.";
        case SptOutOfMemory:
            return "There is not enough memory: lower the number of samples or of frequency bins.";
        case SptInvalidParameter:
            return "A parameter is outside the range the method accepts or is not a finite "
                   "number.";
        case SptInvalidLength:
            return "A length or size is outside what the method accepts: check the number of "
                   "samples, the window length and the number of frequency bins.";
        case SptNullPointer:
            return "There is no data to work on (an internal fault).";
        case SptFileError:
            return "The file cannot be opened or read, or is not a regular file.";
        case SptFormatError:
            return "The file is malformed or truncated, or holds a number that is not finite.";
        // A status without a case of its own still gets a non-empty line carrying its number: 99
        // would read "The toolkit reported the failure 99."
        default:
            return "The toolkit reported the failure " + std::to_string(status) + ".";
    }
}
