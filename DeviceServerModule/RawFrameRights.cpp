#include "DeviceServerModule/RawFrameRights.h"

#include <algorithm>

eRawFrameRightsVerdict JudgeRawFrameRights(const sRawFrameRightsFacts& facts)
{
    if (facts.user == 0) {
        return eRawFrameRightsVerdict::Served;
    }
    if (!facts.rightsKnown) {
        return eRawFrameRightsVerdict::Unknown;
    }
    if (!facts.rightsHeld || facts.rightsFromSession) {
        return eRawFrameRightsVerdict::Served;
    }
    if (!facts.fileKnown) {
        return eRawFrameRightsVerdict::Unknown;
    }
    // Owner and group are read now, not at exec; but a change of either
    // clears the file's capabilities, so a file that still carries them has
    // the owner and group it was started with, or ones root chose since.
    if (!facts.fileCarriesRights) {
        return eRawFrameRightsVerdict::FileChangedSinceStart;
    }
    const bool member =
        std::find(facts.groups.begin(), facts.groups.end(), facts.fileGroup) != facts.groups.end();
    return facts.fileOwner == facts.user || member ? eRawFrameRightsVerdict::Served
                                                   : eRawFrameRightsVerdict::NotTheUsersFile;
}
