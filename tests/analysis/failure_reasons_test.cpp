// The second line of every failure message: the toolkit's status in the
// user's words, and nothing at all for a step the user cancelled.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/failure_reasons.h"
#include "analysis/toolkit/spt_types.h"
#include "ui/test_seam.h"

namespace {

// Runs a table of statuses through SptStatusReason, then sends three statuses to ReportFailure and
// reads back what the seam recorded. The table pairs a status with a fragment instead of the full
// sentence, so the wording around the fragment is free to change. The recorded messages must have
// the reason after a newline, or no second line when the reason is empty.
struct ReasonCase {
    int status;
    const char* says;  // words the reason must hold
};

const ReasonCase kReasons[] = {
    {SptNonFiniteInput, "not a finite number"}, {SptResultNotFinite, "too large"},
    {SptOutOfMemory, "not enough memory"},      {SptInvalidParameter, "parameter"},
    {SptInvalidLength, "length or size"},       {SptNullPointer, "no data"},
    {SptFileError, "cannot be opened or read"}, {SptFormatError, "malformed"},
};

TEST(FailureReasons, EachStatusHasALineOfItsOwn) {
    std::set<std::string> seen;
    for (const ReasonCase& c : kReasons) {
        const std::string reason = SptStatusReason(c.status);
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.status << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.status;
        // insert() gives false in second when the set already holds the text, which is how two
        // statuses sharing a reason are found.
        EXPECT_TRUE(seen.insert(reason).second) << "the same words twice: " << reason;
    }
    // A status outside the table still gets a reason, one that carries its number.
    EXPECT_NE(SptStatusReason(-77).find("-77"), std::string::npos);
    EXPECT_EQ(SptStatusReason(SptSuccess), "");
    EXPECT_EQ(SptStatusReason(SptCancelled), "");
}

TEST(FailureReasons, MessageKeepsItsFirstLineAndAddsTheReason) {
    seam::Enable();
    ReportFailure("While call to function 'SptDetrend'!", SptNonFiniteInput);
    ReportFailure("While call to function 'getColorTable'!", SptSuccess);
    ReportFailure("The Wigner-Ville distribution could not be computed.", SptCancelled);
    const auto messages = seam::Messages();
    // Three reports leave two messages, as the cancelled one adds none.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_EQ(messages[0].text, "While call to function 'SptDetrend'!\n" +
                                    SptStatusReason(SptNonFiniteInput));
    EXPECT_EQ(messages[1].text, "While call to function 'getColorTable'!");
}

}  // namespace
