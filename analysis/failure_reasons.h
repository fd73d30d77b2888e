// Why a step failed, in the user's words, from a status of the toolkit.
//
// Every failure message keeps its first line (which names the step, for
// instance "While call to function 'SptDetrend'!") and adds one line saying
// why, so that the user knows what to change.
#pragma once

#include <string>

// One line for a failure status of the toolkit (analysis/toolkit/spt_types.h).
// Empty for SptSuccess and for SptCancelled: a cancelled step is one the user
// stopped, so nothing happened and nothing is to be said.
std::string SptStatusReason(int status);

// Shows the "Error!" box of a failed step: firstLine as it stands, then the
// reason for status on a line of its own when there is one. Shows nothing
// for SptCancelled.
void ReportFailure(const char* firstLine, int status);
