// zem-display-check: ZEM's start-up display check and nothing else, run with
// the arguments and environment ZEM would get. Ends with 0 where ZEM's Qt
// can start; otherwise prints ZEM's own line on why not and ends with 1.
// scripts/run asks it before it starts ZEM, so the two never differ.

#include "QtDisplayCheck.h"
#include "Tools/ZEM/dialogs/DialogTexts.h"

int main(int argc, char** argv)
{
    return CheckQtDisplay(kProgramName, {}, argc, argv) ? 0 : 1;
}
