#pragma once

#include <OperationSignature.h>

// The example operation files of this folder, each a whole operations/Button4.cpp,
// built into the library example_operations under a name of its own in place
// of Button4Operation, so that the tests and benchmarks run the very code the
// documents show.
void InvertExample(PIASKOWNICA_OPERATION_PARAMETERS);
void InvertInParallelExample(PIASKOWNICA_OPERATION_PARAMETERS);
void FadeFromLeftExample(PIASKOWNICA_OPERATION_PARAMETERS);
void BlurExample(PIASKOWNICA_OPERATION_PARAMETERS);
void BlurWithoutReachExample(PIASKOWNICA_OPERATION_PARAMETERS);
void SobelExample(PIASKOWNICA_OPERATION_PARAMETERS);
void MedianExample(PIASKOWNICA_OPERATION_PARAMETERS);
void GaussianExample(PIASKOWNICA_OPERATION_PARAMETERS);
