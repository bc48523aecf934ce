// What every operation file is compiled with, as if its first lines: the
// helpers an operation is written with, and the one type its function must
// have. A definition of another return type or of C linkage is then the
// compiler's error at its own line. Precompiled by the build with the
// operation files' own flags.
#pragma once

#include <ForEachPixel.h>
#include <OpenedPicture.h>
#include <OperationParameter.h>
#include <OperationSignature.h>

#include <cstdint>

void Button4Operation(PIASKOWNICA_OPERATION_PARAMETERS);
void Button5Operation(PIASKOWNICA_OPERATION_PARAMETERS);
