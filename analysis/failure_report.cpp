// The "Error!" box of a failed step: its first line and why.
#include <string>

#include "analysis/failure_reasons.h"
#include "analysis/toolkit/spt_types.h"
#include "ui/userint.h"

void ReportFailure(const char* firstLine, int status) {
    if (status == SptCancelled) return;
    const std::string reason = SptStatusReason(status);
    const std::string text = reason.empty() ? std::string(firstLine) : firstLine + ("\n" + reason);
    MessagePopup("Error!", text.c_str());
}
