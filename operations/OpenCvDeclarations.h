// What an operation file that uses OpenCV is compiled with instead of
// OperationDeclarations.h: the same, with OpenCV's headers and the planes as
// its matrices. Precompiled when such a file is first built, with each
// build's own flags.
#pragma once

#include "OperationDeclarations.h"

#include <PlanesAsMats.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
